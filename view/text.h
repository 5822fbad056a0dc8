// Text metrics without the window system: a built-in width table for a proportional sans-serif
// face and a formula for fixed-pitch faces, scaled by the face's font size. They serve
// size-text, caret-to-offset, offset-to-caret, textinfo and the canvas painter's wrapping.
#pragma once
#include <cstdint>

#include "core/value.h"

struct Text_Metrics {
    int64_t size;      // the font size: font/size when a positive integer!, else 12
    bool fixed_pitch;  // font/name mentions courier, fixed or mono
    int64_t line_height;
    int64_t origin_x, origin_y;  // para/origin plus font/offset
};

Text_Metrics Face_Metrics(const Value *face);
// The width of one character in pixels.
int64_t Char_Width(const Text_Metrics *m, uint8_t c);
// The width of count characters as a line: the first in full, each later one two pixels
// narrower (never below 0). A count of 0 or less gives 0.
int64_t Text_Width(const Value *face, const char *chars, int64_t count);
