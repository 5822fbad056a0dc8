// The draw dialect's interpreter. The block is walked once, left to right: a word that names a
// command reads the values after it as its arguments; anything else is passed over. Among the
// arguments a word stands for the value it names (pen blue, line a b). Wrong arguments take
// defaults and the end of the block ends the run; the only error is a word that names nothing,
// raised by the draw native and by to image! (a window's painter passes such a word over).
#include "view/draw.h"

#include <strings.h>

#include <cstdio>

#include <cmath>
#include <vector>

#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "view/face.h"
#include "view/font.h"
#include "view/raster.h"

// --- the process-wide state -------------------------------------------------------------------

struct Transform {
    double tx, ty, sx, sy, rotate;  // rotate in degrees
};

struct Saved_State {
    Transform transform;
    Clip_Rect clip;
};

static const int SAVED_LIMIT = 32;
static Transform Current = {0, 0, 1, 1, 0};
static Saved_State Saved[SAVED_LIMIT];
static int Saved_Count = 0;
static bool Anti_Alias = true;
static Line_Cap Cap = CAP_BUTT;

static void Reset_State() {
    Current = {0, 0, 1, 1, 0};
    Pixel_Clip = {false, 0, 0, 0, 0};
    Saved_Count = 0;
    Anti_Alias = true;
    Cap = CAP_BUTT;
}

// The exact form (anti-aliased path) lands on pixel centres; the integer form rounds.
static Point Exact_Point(const Value *pair) {
    double r = Current.rotate * M_PI / 180, c = std::cos(r), s = std::sin(r);
    double x = (double)Pair_X(pair), y = (double)Pair_Y(pair);
    return {c * Current.sx * x - s * Current.sy * y + Current.tx + 0.5,
            s * Current.sx * x + c * Current.sy * y + Current.ty + 0.5};
}

static void Integer_Point(int64_t x, int64_t y, int64_t *ox, int64_t *oy) {
    double r = Current.rotate * M_PI / 180, c = std::cos(r), s = std::sin(r);
    *ox = Round_Coordinate(c * Current.sx * (double)x - s * Current.sy * (double)y + Current.tx);
    *oy = Round_Coordinate(s * Current.sx * (double)x + c * Current.sy * (double)y + Current.ty);
}

// --- one run ----------------------------------------------------------------------------------

static int Find_Command(const Value *word);

// A word among a command's values stands for what it names; command words stay words, and so do
// words naming functions (the keywords some commands read, such as round). A word naming
// nothing is an error when the run is strict, else it stays a word and takes the default.
// A window's painter cannot stop at an error: a word naming nothing is told once on standard
// error, so that a misspelt colour in a face's draw block does not pass unseen.
static void Note_Unnamed_Word(const Value *v) {
    static uint32_t told[32];
    static int count = 0;
    for (int i = 0; i < count; i++)
        if (told[i] == v->sym) return;
    if (count < 32) told[count++] = v->sym;
    fprintf(stderr, "** draw: %s names nothing; it is passed over\n", Word_Name(v));
}

static const Value *Word_Argument(const Value *v, bool strict) {
    if (v->type != TYPE_WORD || Find_Command(v) >= 0) return v;
    const Value *named = Word_Value(v);
    if (!named || named->type == TYPE_UNSET) {
        if (strict) Throw_Error("not-defined", Word_Name(v));
        Note_Unnamed_Word(v);
        return v;
    }
    return Is_Function_Type(named->type) ? v : named;
}

struct Run {
    Image_Record *img;
    Series *block;
    int32_t at;  // the next value to read
    Rgb pen, fill_pen;
    bool fill;
    bool strict;  // a word naming nothing raises an error
    int64_t line_width, font_size;

    bool At_End() const { return at >= block->length; }
    // the next value as written: for the commands that read keywords (closed, off, round)
    const Value *Raw() const { return Cell_At(block, at); }
    // the next value, a word standing for the value it names
    const Value *Peek() const { return Word_Argument(Raw(), strict); }
    bool Next_Is(int type) const { return !At_End() && Peek()->type == type; }
    const Value *Take() {
        const Value *v = Peek();
        at++;
        return v;
    }
    Rgb Stroke_Colour() const { return fill ? fill_pen : pen; }
};

// An optional pair: its two numbers when the next value is one.
static bool Take_Pair(Run *run, int64_t *x, int64_t *y) {
    if (!run->Next_Is(TYPE_PAIR)) return false;
    const Value *p = run->Take();
    *x = Pair_X(p), *y = Pair_Y(p);
    return true;
}

// Pointers to the pair cells of the draw block being run, kept where the collector looks.
using Cell_Refs = std::vector<const Value *, gc_allocator<const Value *>>;

static void Take_Pairs(Run *run, Cell_Refs *pairs) {
    while (run->Next_Is(TYPE_PAIR)) pairs->push_back(run->Take());
}

static std::vector<Point> Exact_Points(const Cell_Refs &pairs) {
    std::vector<Point> points;
    for (const Value *p : pairs) points.push_back(Exact_Point(p));
    return points;
}

// A number as an integer: integer! as is, decimal! rounded to the nearest (halves to even, so
// 0.5 gives 0), anything else the default.
static int64_t Whole_Number(const Value *v, int64_t fallback) {
    if (v->type == TYPE_INTEGER) return v->integer;
    if (v->type == TYPE_DECIMAL) return Round_Coordinate(std::nearbyint(v->decimal));
    return fallback;
}

static void Do_Line(Run *run) {
    Cell_Refs pairs;
    Take_Pairs(run, &pairs);
    if (pairs.empty()) return;
    if (Anti_Alias) {
        std::vector<Point> points = Exact_Points(pairs);
        Stroke_Smooth(run->img, points.data(), (int)points.size(), (double)run->line_width, Cap, false, run->pen);
        return;
    }
    for (size_t i = 0; i + 1 < pairs.size(); i++) {
        int64_t x0, y0, x1, y1;
        Integer_Point(Pair_X(pairs[i]), Pair_Y(pairs[i]), &x0, &y0);
        Integer_Point(Pair_X(pairs[i + 1]), Pair_Y(pairs[i + 1]), &x1, &y1);
        Draw_Thick_Line(run->img, x0, y0, x1, y1, run->line_width, run->pen);
    }
}

static void Do_Box(Run *run) {
    int64_t ax = 0, ay = 0, bx = 0, by = 0;
    if (Take_Pair(run, &ax, &ay)) Take_Pair(run, &bx, &by);
    int64_t xs[4], ys[4];
    Integer_Point(ax, ay, &xs[0], &ys[0]);
    Integer_Point(bx, ay, &xs[1], &ys[1]);
    Integer_Point(bx, by, &xs[2], &ys[2]);
    Integer_Point(ax, by, &xs[3], &ys[3]);
    if (run->fill) Fill_Polygon_Aliased(run->img, xs, ys, 4, run->fill_pen);
    for (int i = 0; i < 4; i++)
        Draw_Thick_Line(run->img, xs[i], ys[i], xs[(i + 1) % 4], ys[(i + 1) % 4], run->line_width, run->pen);
}

// Polygons and triangles: always anti-aliased, the fill first, then the closed outline.
static void Fill_Then_Outline(Run *run, const Cell_Refs &pairs) {
    std::vector<Point> points = Exact_Points(pairs);
    int n = (int)points.size();
    if (run->fill) Fill_Polygon_Smooth(run->img, points.data(), n, run->fill_pen);
    Stroke_Smooth(run->img, points.data(), n, (double)run->line_width, Cap, true, run->pen);
}

static void Do_Polygon(Run *run) {
    Cell_Refs pairs;
    Take_Pairs(run, &pairs);
    if (pairs.size() >= 3) Fill_Then_Outline(run, pairs);
}

static void Do_Triangle(Run *run) {
    Cell_Refs pairs;
    for (int i = 0; i < 3 && run->Next_Is(TYPE_PAIR); i++) pairs.push_back(run->Take());
    if (pairs.size() == 3) Fill_Then_Outline(run, pairs);
}

static void Ellipse_Aliased(Run *run, const Value *centre, int64_t rx, int64_t ry) {
    int64_t cx, cy;
    Integer_Point(centre ? Pair_X(centre) : 0, centre ? Pair_Y(centre) : 0, &cx, &cy);
    int64_t rxs = Round_Coordinate(std::fabs(Current.sx) * (double)rx);
    int64_t rys = Round_Coordinate(std::fabs(Current.sy) * (double)ry);
    // only the rows that can reach the image
    int64_t first = std::max<int64_t>(-rys, -cy), last = std::min<int64_t>(rys, run->img->height - 1 - cy);
    for (int64_t dy = first; dy <= last; dy++) {
        int64_t hw = 0;
        if (rys >= 1) {
            float q = (float)((double)dy * dy) / (float)((double)rys * rys);
            hw = Round_Coordinate((double)rxs * std::sqrt(std::max(0.0, 1.0 - (double)q)));
        }
        if (run->fill) Fill_Rect(run->img, cx - hw, cy + dy, cx + hw, cy + dy, run->fill_pen);
        Put_Pixel(run->img, cx - hw, cy + dy, run->pen);
        Put_Pixel(run->img, cx + hw, cy + dy, run->pen);
    }
    Fill_Rect(run->img, cx - rxs, cy - rys, cx + rxs, cy - rys, run->pen);
    Fill_Rect(run->img, cx - rxs, cy + rys, cx + rxs, cy + rys, run->pen);
}

static void Ellipse_Smooth(Run *run, const Value *centre, int64_t rx, int64_t ry) {
    Value origin;
    Set_Pair(&origin, 0, 0);
    Point c = Exact_Point(centre ? centre : &origin);
    double rxs = std::fabs((double)rx * Current.sx), rys = std::fabs((double)ry * Current.sy);
    double n = std::round(2 * std::max(rxs, rys));
    int count = n < 32 || std::isnan(n) ? 32 : n > 720 ? 720 : (int)n;
    std::vector<Point> points(count);
    for (int i = 0; i < count; i++)
        points[i] = {c.x + std::cos(2 * M_PI * i / count) * rxs, c.y + std::sin(2 * M_PI * i / count) * rys};
    Rgb colour = run->Stroke_Colour();
    if (run->fill) Fill_Polygon_Smooth(run->img, points.data(), count, colour);
    Stroke_Smooth(run->img, points.data(), count, (double)run->line_width, Cap, true, colour);
}

static void Do_Ellipse(Run *run) {
    const Value *centre = run->Next_Is(TYPE_PAIR) ? run->Take() : nullptr;
    int64_t rx = 0, ry = 0;
    if (!run->At_End()) {
        const Value *r = run->Take();
        if (r->type == TYPE_PAIR) rx = Pair_X(r), ry = Pair_Y(r);
        else rx = ry = Whole_Number(r, 0);
    }
    if (Anti_Alias) Ellipse_Smooth(run, centre, rx, ry);
    else Ellipse_Aliased(run, centre, rx, ry);
}

// --- curves -----------------------------------------------------------------------------------

static Point Mix(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
static Point Mid(Point a, Point b) { return Mix(a, b, 0.5); }

static Point Quadratic(Point a, Point c, Point b, double t) { return Mix(Mix(a, c, t), Mix(c, b, t), t); }

static Point Cubic(const Point *p, double t) {
    double u = 1 - t;
    return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
            u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

static Point Catmull_Rom(Point p0, Point p1, Point p2, Point p3, double t) {
    double t2 = t * t, t3 = t2 * t;
    auto axis = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

static std::vector<Point> Spline_Samples(const std::vector<Point> &p, bool closed) {
    int n = (int)p.size();
    std::vector<Point> out;
    int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; i++) {
        Point p1 = p[i], p2 = p[(i + 1) % n], p0, p3;
        if (closed) {
            p0 = p[(i - 1 + n) % n];
            p3 = p[(i + 2) % n];
        } else {
            p0 = i > 0 ? p[i - 1] : Point{2 * p[0].x - p[1].x, 2 * p[0].y - p[1].y};
            p3 = i + 2 < n ? p[i + 2] : Point{2 * p2.x - p1.x, 2 * p2.y - p1.y};
        }
        for (int k = 0; k < 24; k++) out.push_back(Catmull_Rom(p0, p1, p2, p3, k / 24.0));
    }
    out.push_back(closed ? out[0] : p[n - 1]);
    return out;
}

// Any other curve: a quadratic piece around every point, from the midpoint before it to the
// midpoint after it, with the point as control.
static std::vector<Point> Smooth_Curve_Samples(const std::vector<Point> &p, bool closed) {
    int n = (int)p.size();
    std::vector<Point> out;
    for (int i = 0; i < n; i++) {
        Point from = closed ? Mid(p[(i - 1 + n) % n], p[i]) : i == 0 ? p[0] : Mid(p[i - 1], p[i]);
        Point to = closed ? Mid(p[i], p[(i + 1) % n]) : i == n - 1 ? p[n - 1] : Mid(p[i], p[i + 1]);
        for (int k = 0; k < 24; k++) out.push_back(Quadratic(from, p[i], to, k / 24.0));
    }
    out.push_back(closed ? out[0] : p[n - 1]);
    return out;
}

static void Do_Curve(Run *run, bool spline) {
    bool closed = false;
    if (!run->At_End() && Is_Word_Named(run->Raw(), "closed")) {
        run->at++;
        closed = true;
    }
    if (run->Next_Is(TYPE_INTEGER)) run->Take();
    Cell_Refs pairs;
    Take_Pairs(run, &pairs);
    if (pairs.size() < 2) return;
    std::vector<Point> p = Exact_Points(pairs), samples;
    if (!spline && !closed && (p.size() == 3 || p.size() == 4)) {
        for (int i = 0; i <= 24; i++)
            samples.push_back(p.size() == 3 ? Quadratic(p[0], p[1], p[2], i / 24.0) : Cubic(p.data(), i / 24.0));
    } else {
        samples = spline ? Spline_Samples(p, closed) : Smooth_Curve_Samples(p, closed);
        if (run->fill && closed) Fill_Polygon_Smooth(run->img, samples.data(), (int)samples.size(), run->fill_pen);
    }
    Stroke_Smooth(run->img, samples.data(), (int)samples.size(), (double)run->line_width, Cap, false, run->pen);
}

// --- images, gradients and text -------------------------------------------------------------------

// A partly transparent source pixel laid over the target pixel: what shows through is the
// target, by the source's transparency; the result is only as transparent as both together.
static void Cover_Pixel(Image_Record *img, int64_t x, int64_t y, const uint8_t *s) {
    if (!Pixel_Writable(img, x, y)) return;
    uint8_t *d = img->pixels + ((size_t)y * img->width + x) * 4;
    double src = 1 - s[3] / 255.0, under = (1 - d[3] / 255.0) * (1 - src), all = src + under;
    for (int k = 0; k < 3; k++) d[k] = Round_Byte_Up((src * s[k] + under * d[k]) / all);
    d[3] = Round_Byte_Up(s[3] * d[3] / 255.0);
}

static void Do_Image(Run *run) {
    if (!run->Next_Is(TYPE_IMAGE)) return;
    const Image_Record *src = run->Take()->image;
    int64_t px = 0, py = 0, w = 0, h = 0;
    if (Take_Pair(run, &px, &py)) Take_Pair(run, &w, &h);
    if (!src || !src->pixels) return;
    if (w == 0) w = Round_Coordinate(src->width * std::fabs(Current.sx));
    if (h == 0) h = Round_Coordinate(src->height * std::fabs(Current.sy));
    if (w < 1) w = src->width;
    if (h < 1) h = src->height;
    int64_t x, y;
    Integer_Point(px, py, &x, &y);
    Image_Record *img = run->img;
    // only the target pixels inside the image
    int64_t i0 = std::max<int64_t>(0, -x), i1 = std::min<int64_t>(w, img->width - x);
    int64_t j0 = std::max<int64_t>(0, -y), j1 = std::min<int64_t>(h, img->height - y);
    // each source pixel covers the target by its opacity: a transparent surround stays as it was
    for (int64_t j = j0; j < j1; j++) {
        const uint8_t *row = src->pixels + (size_t)(src->height * j / h) * src->width * 4;
        for (int64_t i = i0; i < i1; i++) {
            const uint8_t *s = row + (size_t)(src->width * i / w) * 4;
            if (s[3] == 0) Put_Pixel(img, x + i, y + j, {s[0], s[1], s[2]});
            else if (s[3] < 255) Cover_Pixel(img, x + i, y + j, s);
        }
    }
}

static void Do_Gradient(Run *run) {
    if (run->Next_Is(TYPE_PAIR)) run->Take();
    Rgb c1 = run->pen, c2 = run->fill_pen;
    if (!run->At_End()) {
        c1 = Tuple_Rgb(run->Take());
        if (!run->At_End()) c2 = Tuple_Rgb(run->Take());
    }
    Image_Record *img = run->img;
    for (int64_t y = 0; y < img->height; y++) {
        int d = img->height == 1 ? 0 : (int)(y * 255 / (img->height - 1));
        Rgb c = {(uint8_t)((c1.r * (255 - d) + c2.r * d) / 255), (uint8_t)((c1.g * (255 - d) + c2.g * d) / 255),
                 (uint8_t)((c1.b * (255 - d) + c2.b * d) / 255)};
        Fill_Rect(img, 0, y, img->width - 1, y, c);
    }
}

static void Do_Text(Run *run) {
    static const char *const alignments[] = {"center", "right", "middle", "top", "bottom", "left"};
    for (bool skipped = true; skipped && !run->At_End();) {
        skipped = false;
        for (const char *a : alignments)
            if (Is_Word_Named(run->Raw(), a)) skipped = true;
        if (skipped) run->at++;
    }
    int64_t px = 0, py = 0;
    Take_Pair(run, &px, &py);
    if (!run->Next_Is(TYPE_STRING)) return;
    const Value *text = run->Take();
    if (run->Next_Is(TYPE_BLOCK)) run->Take();
    int64_t x, y;
    Integer_Point(px, py, &x, &y);
    int64_t s = run->font_size <= 4 ? 1 : (std::min(run->font_size, (int64_t)1 << 40) + 4) / 9;  // no overflow
    int64_t scale = Round_Coordinate((double)s * std::fabs(Current.sx));
    Draw_Bitmap_Text(run->img, x, y, Text_At(text->series, Value_Index_Clamped(text)), scale, run->Stroke_Colour());
}

static void Do_Font(Run *run) {
    const Value *v = run->Raw();
    if (v->type == TYPE_INTEGER) {
        run->font_size = v->integer;
    } else if (v->type == TYPE_BLOCK) {
        Series *s = v->series;
        for (int32_t i = Value_Index_Clamped(v); i + 1 < s->length; i++) {
            const Value *key = Cell_At(s, i), *size = Cell_At(s, i + 1);
            if (key->type == TYPE_SET_WORD && strcasecmp(Word_Name(key), "size") == 0 && size->type == TYPE_INTEGER)
                run->font_size = size->integer;
        }
    } else if (v->type == TYPE_WORD) {
        const Value *font = Word_Argument(v, run->strict);
        if (!font || font->type != TYPE_OBJECT) return;  // not a font: left for the loop
        const Value *size = Face_Field_Of(font, "size", TYPE_INTEGER);
        if (size) run->font_size = size->integer;
    } else {
        return;
    }
    run->at++;
}

// --- transforms and clipping -------------------------------------------------------------------

static void Do_Scale(Run *run) {
    const Value *v = run->Take();
    if (v->type == TYPE_PAIR) {
        Current.sx = (double)Pair_X(v);
        Current.sy = (double)Pair_Y(v);
    } else {
        Current.sx = Current.sy = (double)Whole_Number(v, 1);
    }
}

static void Do_Clip(Run *run) {
    int64_t x, y, w, h;
    if (Take_Pair(run, &x, &y)) {
        Pixel_Clip.x1 = (int32_t)Round_Coordinate((double)x);
        Pixel_Clip.y1 = (int32_t)Round_Coordinate((double)y);
        if (Take_Pair(run, &w, &h)) {
            Pixel_Clip.x2 = (int32_t)Round_Coordinate((double)Pixel_Clip.x1 + (double)w);
            Pixel_Clip.y2 = (int32_t)Round_Coordinate((double)Pixel_Clip.y1 + (double)h);
        }
    }
    Pixel_Clip.on = true;
}

static void Do_Anti_Alias(Run *run) {
    const Value *v = run->Raw();
    if (v->type == TYPE_WORD) {
        Anti_Alias = !(Is_Word_Named(v, "off") || Is_Word_Named(v, "false") || Is_Word_Named(v, "none"));
    } else if (v->type == TYPE_LOGIC) {
        Anti_Alias = v->logic != 0;
    } else {
        return;
    }
    run->at++;
}

static void Do_Line_Cap(Run *run) {
    const Value *v = run->Raw();
    if (v->type != TYPE_WORD) return;
    run->at++;
    Cap = Is_Word_Named(v, "round") ? CAP_ROUND
          : Is_Word_Named(v, "square") || Is_Word_Named(v, "projecting") ? CAP_SQUARE
                                                                          : CAP_BUTT;
}

static void Do_Arc(Run *run) {
    for (int i = 0; i < 6 && !run->At_End(); i++) {
        int t = run->Raw()->type;
        if (t != TYPE_PAIR && t != TYPE_WORD && t != TYPE_INTEGER && t != TYPE_DECIMAL) break;
        run->at++;
    }
}

// --- the command loop ---------------------------------------------------------------------------

enum Command {
    CMD_PEN, CMD_FILL_PEN, CMD_LINE_WIDTH, CMD_COLOR, CMD_FLOOD, CMD_LINE, CMD_BOX, CMD_POLYGON,
    CMD_TRIANGLE, CMD_CIRCLE, CMD_ELLIPSE, CMD_CURVE, CMD_SPLINE, CMD_IMAGE, CMD_GRADIENT, CMD_TEXT,
    CMD_FONT, CMD_TRANSLATE, CMD_SCALE, CMD_ROTATE, CMD_SKEW, CMD_LINE_JOIN, CMD_LINE_PATTERN, CMD_CLIP,
    CMD_PUSH, CMD_POP, CMD_RESET, CMD_ANTI_ALIAS, CMD_LINE_CAP, CMD_ARC, CMD_COUNT
};

static const char *const Command_Names[CMD_COUNT] = {
    "pen", "fill-pen", "line-width", "color", "flood", "line", "box", "polygon",
    "triangle", "circle", "ellipse", "curve", "spline", "image", "gradient", "text",
    "font", "translate", "scale", "rotate", "skew", "line-join", "line-pattern", "clip",
    "push", "pop", "reset", "anti-alias", "line-cap", "arc"};

static int Find_Command(const Value *word) {
    static uint32_t syms[CMD_COUNT];
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < CMD_COUNT; i++) syms[i] = Symbol_Of(Command_Names[i]);
        ready = true;
    }
    for (int i = 0; i < CMD_COUNT; i++)
        if (syms[i] == word->sym) return i;
    return -1;
}

// Commands that read a value end the run when the block ends before it.
static bool Needs_Argument(int command) {
    switch (command) {
    case CMD_FLOOD: case CMD_PUSH: case CMD_POP: case CMD_RESET: case CMD_CLIP: case CMD_GRADIENT:
    case CMD_ARC: case CMD_CURVE: case CMD_SPLINE:
        return false;
    default:
        return true;
    }
}

static void Do_Command(Run *run, int command) {
    switch (command) {
    case CMD_PEN: run->pen = Tuple_Rgb(run->Take()); break;
    case CMD_FILL_PEN: run->fill_pen = Tuple_Rgb(run->Take()); run->fill = true; break;
    case CMD_LINE_WIDTH: run->line_width = Whole_Number(run->Take(), 1); break;
    case CMD_COLOR: Fill_Image(run->img, Tuple_Rgb(run->Take())); break;
    case CMD_FLOOD: Fill_Image(run->img, run->Stroke_Colour()); break;
    case CMD_LINE: Do_Line(run); break;
    case CMD_BOX: Do_Box(run); break;
    case CMD_POLYGON: Do_Polygon(run); break;
    case CMD_TRIANGLE: Do_Triangle(run); break;
    case CMD_CIRCLE: case CMD_ELLIPSE: Do_Ellipse(run); break;
    case CMD_CURVE: Do_Curve(run, false); break;
    case CMD_SPLINE: Do_Curve(run, true); break;
    case CMD_IMAGE: Do_Image(run); break;
    case CMD_GRADIENT: Do_Gradient(run); break;
    case CMD_TEXT: Do_Text(run); break;
    case CMD_FONT: Do_Font(run); break;
    case CMD_TRANSLATE: {
        int64_t x, y;
        if (Take_Pair(run, &x, &y)) Current.tx = (double)x, Current.ty = (double)y;
        break;
    }
    case CMD_SCALE: Do_Scale(run); break;
    case CMD_ROTATE: Current.rotate = (double)Whole_Number(run->Take(), 0); break;
    case CMD_SKEW: case CMD_LINE_JOIN: case CMD_LINE_PATTERN: run->at++; break;
    case CMD_CLIP: Do_Clip(run); break;
    case CMD_PUSH:
        if (Saved_Count < SAVED_LIMIT) Saved[Saved_Count++] = {Current, Pixel_Clip};
        break;
    case CMD_POP:
        if (Saved_Count > 0) {
            Saved_Count--;
            Current = Saved[Saved_Count].transform;
            Pixel_Clip = Saved[Saved_Count].clip;
        }
        break;
    case CMD_RESET: Reset_State(); break;
    case CMD_ANTI_ALIAS: Do_Anti_Alias(run); break;
    case CMD_LINE_CAP: Do_Line_Cap(run); break;
    case CMD_ARC: Do_Arc(run); break;
    }
}

// A run's transform and clip end with it, however it ends, so that no later drawing or face
// rendering is cut by a clip it never asked for.
struct State_Reset {
    State_Reset() { Reset_State(); }
    ~State_Reset() { Reset_State(); }
};

void Draw_Commands(Image_Record *img, const Value *block, bool strict) {
    State_Reset reset;
    if (!img || !img->pixels || block->type != TYPE_BLOCK) return;
    Run run;
    run.img = img;
    run.block = block->series;
    run.at = Value_Index_Clamped(block);
    run.pen = run.fill_pen = {255, 255, 255};
    run.fill = false;
    run.strict = strict;
    run.line_width = 1;
    run.font_size = 12;
    while (!run.At_End()) {
        const Value *v = run.Raw();
        run.at++;
        if (v->type != TYPE_WORD) continue;
        int command = Find_Command(v);
        if (command < 0) {
            Word_Argument(v, strict);  // a word naming nothing (a misspelt command) is reported
            continue;
        }
        if (Needs_Argument(command) && run.At_End()) break;
        Do_Command(&run, command);
    }
}

// --- the native ---------------------------------------------------------------------------------

void N_draw(Value *out, Value *args, int) {
    Value *target = &args[0];
    if (target->type == TYPE_PAIR) Set_Image(out, Pair_X(target), Pair_Y(target));
    else *out = *target;
    if (out->type != TYPE_IMAGE || !out->image || args[1].type != TYPE_BLOCK) return;
    Draw_Commands(out->image, &args[1], true);
}
