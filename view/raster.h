// The rasterisers behind the draw dialect: an aliased integer path (thick Bresenham lines and
// even-odd scan filling) and an anti-aliased path (polygon coverage with 32 sub-scan-lines
// per pixel row, nonzero winding, strokes built from rectangles, squares and discs).
#pragma once
#include <cstdint>

#include "view/image.h"

struct Point {
    double x, y;
};

enum Line_Cap { CAP_BUTT = 0, CAP_SQUARE = 1, CAP_ROUND = 2 };

// --- aliased -------------------------------------------------------------------------------

// The Bresenham line from (x0, y0) to (x1, y1) with a square of 2 * (width / 2) + 1 pixels
// centred on every step (a width of 0 or less draws one pixel wide).
void Draw_Thick_Line(Image_Record *img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t width, Rgb c);
// Fills the polygon by scan lines, even-odd, from the first crossing to the second inclusive
// and so on; a row meets at most 64 crossings.
void Fill_Polygon_Aliased(Image_Record *img, const int64_t *xs, const int64_t *ys, int count, Rgb c);

// --- anti-aliased ----------------------------------------------------------------------------

void Fill_Polygon_Smooth(Image_Record *img, const Point *points, int count, Rgb c);
// One stroke through the points (closed: back to the first too) with the given width and cap;
// coverage from every segment adds up before the colour is blended in.
void Stroke_Smooth(Image_Record *img, const Point *points, int count, double width, Line_Cap cap, bool closed,
                   Rgb c);
