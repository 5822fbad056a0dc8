// The built-in 8 x 8 bitmap font and Draw_Bitmap_Text, which the draw dialect's text command
// and the face renderer use to put text into images without any system font.
#pragma once
#include <cstdint>

#include "view/image.h"

// Draws text (NUL-terminated) with its top-left corner at (x, y): each set bit of a glyph is a
// scale x scale square (scale kept within 1..8); codes 32..126 are drawn, every character but
// newline advances 6 x scale, a newline returns to x and goes down 9 x scale.
void Draw_Bitmap_Text(Image_Record *img, int64_t x, int64_t y, const char *text, int64_t scale, Rgb colour);
