// The screen painters: the window background (colour or top-to-bottom gradient), canvases
// (background, colour, gradient, draw block, edge, image, text) and push buttons, each writing
// every pixel into an image record that the window layer then puts on screen unchanged.
// Glyphs come from the window module's font engine through a hook; without one (no display,
// tests) the built-in bitmap font draws them.
#pragma once
#include <cstdint>

#include "core/image.h"
#include "core/value.h"
#include "view/image.h"

// What the window layer knows about a canvas control when it asks for a paint.
struct Canvas_Paint {
    const Value *face;
    int kind;                  // the control kind: text is painted for kind 0 only
    bool has_entry;            // false: the canvas has lost its control entry
    const Value *window_face;  // the parent window's face, or null when it is not registered
    int top;                   // the canvas's top edge in the window's client area
    int window_height;         // the window's client height
    const Value *under_colour; // the colour of the face the canvas lies on (a panel), or null:
                               // the window's background shows through instead
};

// img is the canvas's client area, w x h.
void Paint_Canvas(Image_Record *img, const Canvas_Paint *c);
// Paints rows one-pixel rows of the window background, width wide, into the top rows of img,
// as they appear from row top of a window whose client height is total_height.
void Paint_Window_Background(Image_Record *img, const Value *window_face, int top, int width, int rows,
                             int total_height);
// img is the button's whole rectangle.
void Paint_Button(Image_Record *img, const Value *face, bool pressed, bool disabled);
// Composites src, scaled to w x h, onto target at (x, y) by its opacity (premultiplied, as
// a screen blit does); parts outside target are cut. The target's own transparency is kept
// as the composite leaves it.
void Blit_Image(Image_Record *target, const Image_Record *src, int x, int y, int w, int h);

// --- glyphs ---------------------------------------------------------------------------------

struct Text_Clip {
    int x1, y1, x2, y2;  // x2 and y2 exclusive
};

// The window module's font engine, drawing with a face's font (name, size, style).
struct Glyph_Painter {
    // The height of a line: the font's character height plus its external leading.
    int (*Line_Height)(const Value *face);
    // The width and height of count bytes of text on one line.
    void (*Measure)(const Value *face, const char *text, int count, int *width, int *height);
    // Draws count bytes of text with the top of its line at (x, y), blended over what img
    // holds, touching only pixels inside clip.
    void (*Draw)(Image_Record *img, const Value *face, int x, int y, const char *text, int count, Rgb colour,
                 const Text_Clip *clip);
};

// Installed by the window module when the display opens; null before.
extern const Glyph_Painter *Glyph_Hook;
void Install_Glyph_Painter(const Glyph_Painter *painter);
