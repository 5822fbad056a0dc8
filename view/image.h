// Pixel work on image records, shared by the draw dialect, the face renderer and the window
// painter: the one set-pixel rule (inside the image, inside the clip rectangle while it is on),
// opaque fills, blending by coverage, and compositing one image onto another.
#pragma once
#include <cstdint>

#include "core/image.h"
#include "core/value.h"

struct Rgb {
    uint8_t r, g, b;
};

// The clip rectangle of the draw dialect (inclusive corners, in image pixels). It is
// process-wide: a clip left on by a draw run still limits later opaque writes.
struct Clip_Rect {
    bool on;
    int32_t x1, y1, x2, y2;
};
extern Clip_Rect Pixel_Clip;

// The first three parts of a tuple!, or black for any other value.
Rgb Tuple_Rgb(const Value *v);

inline bool Pixel_Writable(const Image_Record *img, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= img->width || y >= img->height) return false;
    return !Pixel_Clip.on || (x >= Pixel_Clip.x1 && y >= Pixel_Clip.y1 && x <= Pixel_Clip.x2 && y <= Pixel_Clip.y2);
}

// Opaque writes through the set-pixel rule.
void Put_Pixel(Image_Record *img, int64_t x, int64_t y, Rgb c);
// Every pixel from (x1, y1) to (x2, y2) inclusive, cut to the image and the clip rectangle.
void Fill_Rect(Image_Record *img, int64_t x1, int64_t y1, int64_t x2, int64_t y2, Rgb c);
void Fill_Image(Image_Record *img, Rgb c);
// Every pixel set to a colour and transparency, ignoring the clip (new images, backgrounds).
void Clear_Image(Image_Record *img, Rgb c, uint8_t alpha);
// round(v) for v >= 0, halves up (away from zero)
inline uint8_t Round_Byte_Up(double v) { return (uint8_t)(int)(v + 0.5); }

// Mixes a colour into a pixel by coverage g (0..1): the colour channels move towards the
// colour and the transparency towards opaque. Same set-pixel rule. Inline: the anti-aliased
// rasteriser calls it for every pixel it covers.
inline void Blend_Pixel(Image_Record *img, int64_t x, int64_t y, double g, Rgb c) {
    if (g <= 0 || !Pixel_Writable(img, x, y)) return;
    if (g > 1) g = 1;
    uint8_t *p = img->pixels + ((size_t)y * img->width + x) * 4;
    double keep = 1 - g;
    p[0] = Round_Byte_Up(keep * p[0] + g * c.r);
    p[1] = Round_Byte_Up(keep * p[1] + g * c.g);
    p[2] = Round_Byte_Up(keep * p[2] + g * c.b);
    p[3] = Round_Byte_Up(keep * p[3]);
}

// Composites source, scaled to width x height by nearest pixel, onto target at (x, y), by the
// source's opacity; a width or height below 1 means the source's own.
void Blend_Image(Image_Record *target, const Image_Record *source, int64_t x, int64_t y, int64_t width,
                 int64_t height);

// Rounds halves away from zero and keeps the result within +-2^28 (NaN gives 0), so that
// coordinates from any input stay safe for integer arithmetic.
int64_t Round_Coordinate(double d);
