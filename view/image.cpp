// Pixel work on image records: the set-pixel rule, opaque fills row by row, coverage blending
// and Blend_Image. Every other painter in view/ writes pixels through these routines.
#include "view/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Clip_Rect Pixel_Clip = {false, 0, 0, 0, 0};

Rgb Tuple_Rgb(const Value *v) {
    if (v->type != TYPE_TUPLE) return {0, 0, 0};
    return {Tuple_Bytes(v)[0], Tuple_Bytes(v)[1], Tuple_Bytes(v)[2]};
}

static uint32_t Pixel_Word(Rgb c, uint8_t alpha) {
    uint8_t bytes[4] = {c.r, c.g, c.b, alpha};
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

void Put_Pixel(Image_Record *img, int64_t x, int64_t y, Rgb c) {
    if (!Pixel_Writable(img, x, y)) return;
    uint8_t *p = img->pixels + ((size_t)y * img->width + x) * 4;
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = 0;
}

void Fill_Rect(Image_Record *img, int64_t x1, int64_t y1, int64_t x2, int64_t y2, Rgb c) {
    int64_t left = 0, top = 0, right = img->width - 1, bottom = img->height - 1;
    if (Pixel_Clip.on) {
        if (Pixel_Clip.x1 > left) left = Pixel_Clip.x1;
        if (Pixel_Clip.y1 > top) top = Pixel_Clip.y1;
        if (Pixel_Clip.x2 < right) right = Pixel_Clip.x2;
        if (Pixel_Clip.y2 < bottom) bottom = Pixel_Clip.y2;
    }
    if (x1 > left) left = x1;
    if (y1 > top) top = y1;
    if (x2 < right) right = x2;
    if (y2 < bottom) bottom = y2;
    if (left > right || top > bottom) return;
    uint32_t word = Pixel_Word(c, 0);
    for (int64_t y = top; y <= bottom; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(img->pixels) + (size_t)y * img->width;
        for (int64_t x = left; x <= right; x++) row[x] = word;
    }
}

void Fill_Image(Image_Record *img, Rgb c) { Fill_Rect(img, 0, 0, img->width - 1, img->height - 1, c); }

void Clear_Image(Image_Record *img, Rgb c, uint8_t alpha) {
    uint32_t word = Pixel_Word(c, alpha);
    uint32_t *p = reinterpret_cast<uint32_t *>(img->pixels);
    size_t count = (size_t)img->width * img->height;
    for (size_t i = 0; i < count; i++) p[i] = word;
}

void Blend_Image(Image_Record *target, const Image_Record *source, int64_t x, int64_t y, int64_t width,
                 int64_t height) {
    if (!target || !source || !source->pixels) return;
    if (width < 1) width = source->width;
    if (height < 1) height = source->height;
    // Sides are at most 2^20 pixels, so a place or a size beyond 2^40 either way changes
    // nothing that is drawn; held within that, no sum or product below can overflow.
    const int64_t far = (int64_t)1 << 40;
    x = std::clamp(x, -far, far), y = std::clamp(y, -far, far);
    width = std::min(width, far), height = std::min(height, far);
    // only the part of the width x height rectangle that lies inside the target
    int64_t i0 = y < 0 ? -y : 0, i1 = height < target->height - y ? height : target->height - y;
    int64_t j0 = x < 0 ? -x : 0, j1 = width < target->width - x ? width : target->width - x;
    for (int64_t i = i0; i < i1; i++) {
        const uint8_t *src_row = source->pixels + (size_t)(i * source->height / height) * source->width * 4;
        uint8_t *dst = target->pixels + ((size_t)(y + i) * target->width + (x + j0)) * 4;
        for (int64_t j = j0; j < j1; j++, dst += 4) {
            const uint8_t *s = src_row + (size_t)(j * source->width / width) * 4;
            if (s[3] == 255) continue;
            if (s[3] == 0) {
                memcpy(dst, s, 4);
                continue;
            }
            double l = 1 - s[3] / 255.0;
            for (int k = 0; k < 4; k++) dst[k] = Round_Byte_Up(l * s[k] + (1 - l) * dst[k]);
        }
    }
}

int64_t Round_Coordinate(double d) {
    const double limit = (double)((int64_t)1 << 28);
    if (std::isnan(d)) return 0;
    if (d > limit) return (int64_t)limit;
    if (d < -limit) return -(int64_t)limit;
    return (int64_t)(d < 0 ? d - 0.5 : d + 0.5);
}
