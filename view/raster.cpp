// The rasterisers. Aliased lines step along the Bresenham line only where it can touch the
// image, so far-away end points cost nothing. Anti-aliased shapes are gathered as polygons and
// turned into coverage one band of rows at a time, which keeps the coverage cells small
// whatever the size of the image.
#include "view/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

// --- aliased lines -------------------------------------------------------------------------

// Step i of the line (0 .. major) moves i along the major axis and, along the minor axis,
// the nearest whole number of i * minor / major (halves forward).
static inline int64_t Minor_Offset(int64_t i, int64_t major, int64_t minor) {
    return major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
}

// Small squares: paint them one step at a time over the steps that can reach the image.
static void Line_By_Steps(Image_Record *img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t half, Rgb c) {
    int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    bool x_major = adx >= ady;
    int64_t major = x_major ? adx : ady, start = x_major ? x0 : y0, dir = x_major ? sx : sy;
    int64_t extent = (x_major ? img->width : img->height) - 1;
    // steps whose major coordinate lies within [-half, extent + half]
    int64_t first = dir > 0 ? -half - start : start - extent - half;
    int64_t last = dir > 0 ? extent + half - start : start + half;
    if (first < 0) first = 0;
    if (last > major) last = major;
    for (int64_t i = first; i <= last; i++) {
        int64_t off = Minor_Offset(i, major, x_major ? ady : adx);
        int64_t x = x_major ? x0 + sx * i : x0 + sx * off;
        int64_t y = x_major ? y0 + sy * off : y0 + sy * i;
        if (half == 0) Put_Pixel(img, x, y, c);
        else Fill_Rect(img, x - half, y - half, x + half, y + half, c);
    }
}

struct Line_Steps {
    int64_t x0, y0, sx, sy, adx, ady, major;
    bool x_major;
    int64_t X(int64_t i) const { return x0 + sx * (x_major ? i : Minor_Offset(i, major, adx)); }
    // how far step i has moved along y: never decreasing in i
    int64_t Dy(int64_t i) const { return x_major ? Minor_Offset(i, major, ady) : i; }
};

// first step i in [0, major] with Dy(i) >= target (major + 1 when none)
static int64_t First_Step_At_Least(const Line_Steps &l, int64_t target) {
    int64_t lo = 0, hi = l.major + 1;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (l.Dy(mid) >= target) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

// Large squares: on each row the squares that reach it come from a run of consecutive steps,
// and their union is one span from the leftmost square to the rightmost.
static void Line_By_Rows(Image_Record *img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t half, Rgb c) {
    Line_Steps l;
    l.x0 = x0;
    l.y0 = y0;
    l.sx = x1 < x0 ? -1 : 1;
    l.sy = y1 < y0 ? -1 : 1;
    l.adx = std::llabs(x1 - x0);
    l.ady = std::llabs(y1 - y0);
    l.x_major = l.adx >= l.ady;
    l.major = l.x_major ? l.adx : l.ady;
    int64_t top = std::max<int64_t>(0, std::min(y0, y1) - half);
    int64_t bottom = std::min<int64_t>(img->height - 1, std::max(y0, y1) + half);
    for (int64_t r = top; r <= bottom; r++) {
        // steps with |y - r| <= half, as a range of Dy
        int64_t lo = l.sy > 0 ? r - half - y0 : y0 - r - half;
        int64_t hi = l.sy > 0 ? r + half - y0 : y0 - r + half;
        int64_t a = First_Step_At_Least(l, lo), b = First_Step_At_Least(l, hi + 1) - 1;
        if (a > b) continue;
        int64_t xa = l.X(a), xb = l.X(b);
        Fill_Rect(img, std::min(xa, xb) - half, r, std::max(xa, xb) + half, r, c);
    }
}

void Draw_Thick_Line(Image_Record *img, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t width, Rgb c) {
    if (width <= 0) width = 1;
    int64_t half = std::min<int64_t>(width / 2, (int64_t)1 << 28);
    if (half <= 16) Line_By_Steps(img, x0, y0, x1, y1, half, c);
    else Line_By_Rows(img, x0, y0, x1, y1, half, c);
}

void Fill_Polygon_Aliased(Image_Record *img, const int64_t *xs, const int64_t *ys, int count, Rgb c) {
    if (count < 2) return;
    int64_t top = ys[0], bottom = ys[0];
    for (int i = 1; i < count; i++) top = std::min(top, ys[i]), bottom = std::max(bottom, ys[i]);
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, img->height - 1);
    int64_t cross[64];
    for (int64_t y = top; y <= bottom; y++) {
        int n = 0;
        for (int i = 0; i < count && n < 64; i++) {
            int j = (i + 1) % count;  // edge from corner i to the next, the last back to the first
            int64_t ya = ys[i], yb = ys[j];
            if ((ya <= y && y < yb) || (yb <= y && y < ya))
                cross[n++] = Round_Coordinate(xs[j] + (double)(xs[i] - xs[j]) * (double)(y - yb) / (double)(ya - yb));
        }
        std::sort(cross, cross + n);
        for (int k = 0; k + 1 < n; k += 2) Fill_Rect(img, cross[k], y, cross[k + 1], y, c);
    }
}

// --- anti-aliased coverage ---------------------------------------------------------------------

static const int SUB_LINES = 32;
static const int BAND_ROWS = 16;

typedef std::vector<Point> Polygon;

struct Coverage {
    int64_t x0, y0, x1, y1;       // pixel box, inclusive, already cut to the image and clip
    int64_t band_top, band_rows;  // rows held in cells
    std::vector<float> cells;
    std::vector<int64_t> lo, hi;  // touched columns per band row (lo > hi: none)
};

static int64_t Floor_Coordinate(double d) { return Round_Coordinate(std::floor(d)); }

// The box of pixels the shapes may touch: the points' bounds widened by margin, cut to the
// image and to the clip rectangle. False when nothing is left.
static bool Coverage_Box(Coverage *cov, const Image_Record *img, const Point *p, int count, double margin) {
    double minx = p[0].x, maxx = p[0].x, miny = p[0].y, maxy = p[0].y;
    for (int i = 1; i < count; i++) {
        minx = std::min(minx, p[i].x), maxx = std::max(maxx, p[i].x);
        miny = std::min(miny, p[i].y), maxy = std::max(maxy, p[i].y);
    }
    cov->x0 = std::max<int64_t>(0, Floor_Coordinate(minx - margin));
    cov->y0 = std::max<int64_t>(0, Floor_Coordinate(miny - margin));
    cov->x1 = std::min<int64_t>(img->width - 1, Floor_Coordinate(maxx + margin));
    cov->y1 = std::min<int64_t>(img->height - 1, Floor_Coordinate(maxy + margin));
    if (Pixel_Clip.on) {
        cov->x0 = std::max<int64_t>(cov->x0, Pixel_Clip.x1);
        cov->y0 = std::max<int64_t>(cov->y0, Pixel_Clip.y1);
        cov->x1 = std::min<int64_t>(cov->x1, Pixel_Clip.x2);
        cov->y1 = std::min<int64_t>(cov->y1, Pixel_Clip.y2);
    }
    return cov->x0 <= cov->x1 && cov->y0 <= cov->y1;
}

// Sub-scan-line k of pixel row r lies at y = r + (k + 0.5) / 32; the offsets once for all.
struct Sub_Line_Offsets {
    alignas(16) double at[SUB_LINES];
    constexpr Sub_Line_Offsets() : at() {
        for (int k = 0; k < SUB_LINES; k++) at[k] = (k + 0.5) / SUB_LINES;
    }
};
static constexpr Sub_Line_Offsets Offset;

// The first sub-scan-line of the row at or below v (SUB_LINES when none): a guess from the
// arithmetic, then settled by comparing with the sub-scan-lines themselves.
static inline int First_Sub_Line_At(double v, double row) {
    double t = (v - row) * SUB_LINES - 0.5;
    int k = !(t > 0) ? 0 : t >= SUB_LINES ? SUB_LINES : (int)std::ceil(t);
    while (k > 0 && row + Offset.at[k - 1] >= v) k--;
    while (k < SUB_LINES && row + Offset.at[k] < v) k++;
    return k;
}

// An edge that can meet a sub-scan-line, from (x0, y0) to (x0 + dx, y0 + dy): it meets the
// lines with top <= y < bottom, going down (winding +1) or up (-1).
struct Edge {
    double x0, y0, dx, dy, top, bottom;
    int winding;
};

// A polygon's rows (unclipped) and its edges, in polygon order, in the shared edge list.
struct Shape {
    int64_t first_row, last_row;
    size_t edge_begin, edge_end;
};

struct Crossing {
    double x;
    int winding;
};

// The edges of one row that meet at least one of its sub-scan-lines: the lines k with
// k_first <= k < k_last, and where each meets the edge (xs[k]).
struct Row_Edge {
    int k_first, k_last, winding;
    double xs[SUB_LINES];
};

// Working storage reused across the shapes of one paint.
struct Scratch {
    std::vector<Edge> edges;
    std::vector<Shape> shapes;
    std::vector<Row_Edge> row_edges;
    std::vector<Crossing> cross;
};

// Edges from the corner before (the last for the first) to each corner; level edges and
// edges with an end that is not a number never meet a sub-scan-line and are left out.
static void Add_Shape(Scratch *s, const Polygon &poly) {
    size_t n = poly.size();
    if (n < 3) return;
    double miny = poly[0].y, maxy = poly[0].y;
    for (const Point &p : poly) miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    Shape shape = {Floor_Coordinate(miny), Floor_Coordinate(maxy), s->edges.size(), 0};
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point &prev = poly[j], &cur = poly[i];
        int w = prev.y < cur.y ? 1 : cur.y < prev.y ? -1 : 0;
        if (w)
            s->edges.push_back({prev.x, prev.y, cur.x - prev.x, cur.y - prev.y, std::min(prev.y, cur.y),
                                std::max(prev.y, cur.y), w});
    }
    shape.edge_end = s->edges.size();
    if (s->row_edges.size() < shape.edge_end - shape.edge_begin) {
        s->row_edges.resize(shape.edge_end - shape.edge_begin);
        s->cross.resize(shape.edge_end - shape.edge_begin);
    }
    s->shapes.push_back(shape);
}

// Where the edge meets sub-scan-lines ka .. kb - 1, two lines at a time (each lane works as
// x0 + (y - y0) * dx / dy alone would).
static inline void Crossings_Of(const Edge &e, double row, int ka, int kb, double *xs) {
    const __m128d x0 = _mm_set1_pd(e.x0), y0 = _mm_set1_pd(e.y0), dx = _mm_set1_pd(e.dx), dy = _mm_set1_pd(e.dy);
    const __m128d r = _mm_set1_pd(row);
    int k = ka;
    for (; k + 1 < kb; k += 2) {
        __m128d y = _mm_add_pd(r, _mm_loadu_pd(Offset.at + k));
        _mm_storeu_pd(xs + k, _mm_add_pd(x0, _mm_div_pd(_mm_mul_pd(_mm_sub_pd(y, y0), dx), dy)));
    }
    if (k < kb) xs[k] = e.x0 + ((row + Offset.at[k]) - e.y0) * e.dx / e.dy;
}

// Adds 1/32 to count cells, four at a time.
static inline void Add_Whole(float *cells, int64_t count) {
    const __m128 part = _mm_set1_ps((float)(1.0 / SUB_LINES));
    int64_t m = 0;
    for (; m + 4 <= count; m += 4) _mm_storeu_ps(cells + m, _mm_add_ps(_mm_loadu_ps(cells + m), part));
    for (; m < count; m++) cells[m] += (float)(1.0 / SUB_LINES);
}

// The cells of one band row and the columns touched so far.
struct Row_Cells {
    float *cells;  // indexed by column
    double left, right;  // the box's first column and one past its last
    int64_t lo, hi;
};

// Adds the part of the span [a, b) on one sub-scan-line: each pixel m gets
// (min(b, m + 1) - max(a, m)) / 32, so whole pixels inside get 1/32 and the two ends a part.
__attribute__((always_inline)) static inline void Add_Span(Row_Cells &rc, double a, double b) {
    a = std::max(a, rc.left);
    b = std::min(b, rc.right);
    if (!(a < b)) return;  // empty, or not a number
    // both are at least x0 >= 0 here, so truncation is the floor
    int64_t first = (int64_t)a, last = (int64_t)b;
    if ((double)last == b) last--;
    const double part = 1.0 / SUB_LINES;
    if (first == last) {
        rc.cells[first] += (float)((b - a) * part);
    } else {
        rc.cells[first] += (float)(((double)(first + 1) - a) * part);
        Add_Whole(rc.cells + first + 1, last - first - 1);
        rc.cells[last] += (float)((b - (double)last) * part);
    }
    rc.lo = std::min(rc.lo, first), rc.hi = std::max(rc.hi, last);
}

// Adds one shape's coverage (nonzero rule) to one row of the current band: on each
// sub-scan-line the crossings of the edges, in polygon order, sorted by x, and each span
// where the winding is not zero.
static void Add_Shape_Row(Coverage *cov, Scratch *s, const Shape &shape, int64_t row) {
    Row_Edge *re = s->row_edges.data();
    int n = 0, k_first = SUB_LINES, k_last = 0;
    const double rowd = (double)row, next = (double)(row + 1);
    for (size_t i = shape.edge_begin; i < shape.edge_end; i++) {
        const Edge &e = s->edges[i];
        if (!(e.bottom > rowd && e.top < next)) continue;
        int ka = First_Sub_Line_At(e.top, rowd), kb = First_Sub_Line_At(e.bottom, rowd);
        if (ka >= kb) continue;
        Row_Edge &r = re[n++];
        r.k_first = ka, r.k_last = kb, r.winding = e.winding;
        Crossings_Of(e, rowd, ka, kb, r.xs);
        k_first = std::min(k_first, ka), k_last = std::max(k_last, kb);
    }
    if (n == 0) return;
    int64_t width = cov->x1 - cov->x0 + 1, r = row - cov->band_top;
    Row_Cells rc = {&cov->cells[(size_t)(r * width)] - cov->x0, (double)cov->x0, (double)(cov->x1 + 1),
                    cov->x0 + width, cov->x0 - 1};
    if (n == 2 && re[0].winding + re[1].winding == 0) {
        // the usual row of a convex shape: where both edges meet a line, one span between them
        const double *xa = re[0].xs, *xb = re[1].xs;
        for (int k = std::max(re[0].k_first, re[1].k_first), end = std::min(re[0].k_last, re[1].k_last); k < end; k++)
            if (xb[k] < xa[k]) Add_Span(rc, xb[k], xa[k]);
            else Add_Span(rc, xa[k], xb[k]);
    } else {
        Crossing *cross = s->cross.data();
        for (int k = k_first; k < k_last; k++) {
            int count = 0;
            for (int i = 0; i < n; i++)
                if (re[i].k_first <= k && k < re[i].k_last) cross[count++] = {re[i].xs[k], re[i].winding};
            // by x; crossings at the same x may come in either order, the spans are the same
            if (count > 16) {
                std::sort(cross, cross + count, [](const Crossing &a, const Crossing &b) { return a.x < b.x; });
            } else {
                for (int a = 1; a < count; a++)
                    for (int b = a; b > 0 && cross[b].x < cross[b - 1].x; b--) std::swap(cross[b], cross[b - 1]);
            }
            int sum = 0;
            double start = 0;
            for (int i = 0; i < count; i++) {
                if (sum == 0) start = cross[i].x;
                sum += cross[i].winding;
                if (sum == 0) Add_Span(rc, start, cross[i].x);
            }
        }
    }
    cov->lo[r] = std::min(cov->lo[r], rc.lo - cov->x0);
    cov->hi[r] = std::max(cov->hi[r], rc.hi - cov->x0);
}

// Blend_Pixel for a pixel known to be inside the image and the clip, with 0 < g: the four
// channels two at a time, each lane as Blend_Pixel works it (the transparency's lane mixes in
// a colour of 0, and adding 0 to keep * p leaves it as it is).
static inline void Blend_Inside(uint8_t *p, double g, Rgb c) {
    if (g > 1) g = 1;
    const __m128d keep = _mm_set1_pd(1 - g), cover = _mm_set1_pd(g), half = _mm_set1_pd(0.5);
    __m128d rg = _mm_set_pd(p[1], p[0]), ba = _mm_set_pd(p[3], p[2]);
    rg = _mm_add_pd(_mm_add_pd(_mm_mul_pd(keep, rg), _mm_mul_pd(cover, _mm_set_pd(c.g, c.r))), half);
    ba = _mm_add_pd(_mm_add_pd(_mm_mul_pd(keep, ba), _mm_mul_pd(cover, _mm_set_pd(0, c.b))), half);
    __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(rg), _mm_cvttpd_epi32(ba));  // four int32
    v = _mm_packs_epi32(v, v);
    v = _mm_packus_epi16(v, v);
    uint32_t out = (uint32_t)_mm_cvtsi128_si32(v);
    memcpy(p, &out, 4);
}

// Turns the shapes into coverage band by band and blends the colour in by it. The cells are
// cleared once and then only where a band touched them, so a long thin shape across a wide
// box does not clear the whole box again for every band.
static void Paint_Shapes(Image_Record *img, Coverage *cov, const std::vector<Polygon> &polys, Rgb c) {
    int64_t width = cov->x1 - cov->x0 + 1;
    Scratch s;
    for (const Polygon &poly : polys) Add_Shape(&s, poly);
    cov->cells.assign((size_t)(std::min<int64_t>(BAND_ROWS, cov->y1 - cov->y0 + 1) * width), 0.0f);
    for (int64_t top = cov->y0; top <= cov->y1; top += BAND_ROWS) {
        cov->band_top = top;
        cov->band_rows = std::min<int64_t>(BAND_ROWS, cov->y1 - top + 1);
        cov->lo.assign((size_t)cov->band_rows, width);
        cov->hi.assign((size_t)cov->band_rows, -1);
        for (const Shape &shape : s.shapes) {
            int64_t first = std::max(top, shape.first_row);
            int64_t last = std::min(top + cov->band_rows - 1, shape.last_row);
            for (int64_t row = first; row <= last; row++) Add_Shape_Row(cov, &s, shape, row);
        }
        for (int64_t r = 0; r < cov->band_rows; r++) {
            float *row = &cov->cells[(size_t)(r * width)];
            uint8_t *pixels = img->pixels + ((size_t)(top + r) * img->width + cov->x0) * 4;
            for (int64_t m = cov->lo[r]; m <= cov->hi[r]; m++) {
                if (row[m] > 0) Blend_Inside(pixels + m * 4, row[m], c);
                row[m] = 0;
            }
        }
    }
}

void Fill_Polygon_Smooth(Image_Record *img, const Point *points, int count, Rgb c) {
    if (count < 3) return;
    Coverage cov;
    if (!Coverage_Box(&cov, img, points, count, 0)) return;
    std::vector<Polygon> shapes(1, Polygon(points, points + count));
    Paint_Shapes(img, &cov, shapes, c);
}

static Polygon Disc(Point centre, double radius) {
    Polygon p(48);
    for (int i = 0; i < 48; i++)
        p[i] = {centre.x + radius * std::cos(2 * M_PI * i / 48), centre.y + radius * std::sin(2 * M_PI * i / 48)};
    return p;
}

static Polygon Square(Point centre, double side) {
    double h = side / 2;
    return {{centre.x - h, centre.y - h}, {centre.x + h, centre.y - h}, {centre.x + h, centre.y + h},
            {centre.x - h, centre.y + h}};
}

static void Add_Dot(std::vector<Polygon> &shapes, Point p, double width, Line_Cap cap) {
    shapes.push_back(cap == CAP_ROUND ? Disc(p, width / 2) : Square(p, width));
}

static void Add_Segment(std::vector<Polygon> &shapes, Point a, Point b, double width, Line_Cap cap) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    if (len < 1e-9) {
        Add_Dot(shapes, a, width, cap);
        return;
    }
    double ux = dx / len, uy = dy / len, h = width / 2;
    if (cap == CAP_SQUARE) {
        a = {a.x - ux * h, a.y - uy * h};
        b = {b.x + ux * h, b.y + uy * h};
    }
    double nx = -uy * h, ny = ux * h;
    shapes.push_back({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
    if (cap == CAP_ROUND) {
        shapes.push_back(Disc(a, h));
        shapes.push_back(Disc(b, h));
    }
}

void Stroke_Smooth(Image_Record *img, const Point *points, int count, double width, Line_Cap cap, bool closed,
                   Rgb c) {
    if (count < 1 || !(width >= 0.01)) return;
    Coverage cov;
    if (!Coverage_Box(&cov, img, points, count, 0.75 * width + 1)) return;
    std::vector<Polygon> shapes;
    if (count == 1) Add_Dot(shapes, points[0], width, cap);
    for (int i = 0; i + 1 < count; i++) Add_Segment(shapes, points[i], points[i + 1], width, cap);
    if (closed && count > 1) Add_Segment(shapes, points[count - 1], points[0], width, cap);
    Paint_Shapes(img, &cov, shapes, c);
}
