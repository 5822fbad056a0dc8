// The screen painters. Every pixel of a window background, a canvas or a push button is
// computed here into an image record; the window layer only copies the record to the screen.
// These writes are the screen's, not the draw dialect's: its clip rectangle does not apply.
#include "view/paint.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/series.h"
#include "view/draw.h"
#include "view/face.h"
#include "view/font.h"
#include "view/render.h"
#include "view/text.h"

const Glyph_Painter *Glyph_Hook = nullptr;

void Install_Glyph_Painter(const Glyph_Painter *painter) { Glyph_Hook = painter; }

static const Rgb BACKGROUND = {224, 224, 224};
static const Rgb BUTTON_FACE = {212, 208, 200};
static const Rgb EDGE = {110, 120, 130};
static const Rgb BEVEL_LIGHT = {218, 221, 223};
static const Rgb BEVEL_DARK = {55, 60, 65};
static const Rgb DISABLED_TEXT = {120, 120, 120};

// --- fills ------------------------------------------------------------------------------------

static uint32_t Opaque_Word(Rgb c) {
    uint8_t bytes[4] = {c.r, c.g, c.b, 0};
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}

// Every pixel from (x1, y1) up to but not including (x2, y2), cut to the image, made opaque c.
static void Fill_Area(Image_Record *img, int64_t x1, int64_t y1, int64_t x2, int64_t y2, Rgb c) {
    x1 = std::max<int64_t>(x1, 0), y1 = std::max<int64_t>(y1, 0);
    x2 = std::min<int64_t>(x2, img->width), y2 = std::min<int64_t>(y2, img->height);
    if (x1 >= x2 || y1 >= y2) return;
    uint32_t word = Opaque_Word(c);
    for (int64_t y = y1; y < y2; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(img->pixels) + (size_t)y * img->width;
        std::fill(row + x1, row + x2, word);
    }
}

static Rgb Mix(Rgb c1, Rgb c2, int u) {
    return {(uint8_t)((c1.r * (255 - u) + c2.r * u) / 255), (uint8_t)((c1.g * (255 - u) + c2.g * u) / 255),
            (uint8_t)((c1.b * (255 - u) + c2.b * u) / 255)};
}

static Rgb Scale_Colour(Rgb c, int times, int by) {
    return {(uint8_t)(c.r * times / by), (uint8_t)(c.g * times / by), (uint8_t)(c.b * times / by)};
}

static Rgb Field_Colour(const Value *object, const char *name, Rgb fallback) {
    const Value *v = Face_Field_Of(object, name, TYPE_TUPLE);
    return v ? Tuple_Rgb(v) : fallback;
}

// --- gradients ---------------------------------------------------------------------------------

struct Gradient {
    const Value *c1, *c2;  // null when not given
};

// At a gradient word at i: the two elements after it, past an optional pair. The scan of the
// block goes on right after the word, so a word standing where a colour should be still counts.
// A colour word (gradient 0x1 black coal) stands for the colour it names.
static Gradient Read_Gradient(Series *s, int32_t i) {
    int32_t at = i + 1;
    if (at < s->length && Cell_At(s, at)->type == TYPE_PAIR) at++;
    auto colour = [&](int32_t n) -> const Value * {
        if (n >= s->length) return nullptr;
        const Value *v = Cell_At(s, n);
        const Value *named = v->type == TYPE_WORD ? Word_Value(v) : nullptr;
        return named && named->type == TYPE_TUPLE ? named : v;
    };
    return {colour(at), colour(at + 1)};
}

static bool Gradient_Complete(const Gradient &g) {
    return g.c1 && g.c2 && g.c1->type == TYPE_TUPLE && g.c2->type == TYPE_TUPLE;
}

// The window's gradient: the first well-formed one of its effect block.
static bool Window_Gradient(const Value *window_face, Rgb *c1, Rgb *c2) {
    const Value *effect = Face_Field_Of(window_face, "effect", TYPE_BLOCK);
    if (!effect) return false;
    Series *s = effect->series;
    for (int32_t i = Value_Index_Clamped(effect); i < s->length; i++) {
        if (!Is_Word_Named(Cell_At(s, i), "gradient")) continue;
        Gradient g = Read_Gradient(s, i);
        if (!Gradient_Complete(g)) continue;  // a malformed gradient is passed over
        *c1 = Tuple_Rgb(g.c1), *c2 = Tuple_Rgb(g.c2);
        return true;
    }
    return false;
}

void Paint_Window_Background(Image_Record *img, const Value *window_face, int top, int width, int rows,
                             int total_height) {
    if (rows <= 0) return;
    Rgb c1, c2;
    if (!Window_Gradient(window_face, &c1, &c2)) {
        Fill_Area(img, 0, 0, width, rows, Field_Colour(window_face, "color", BACKGROUND));
        return;
    }
    int64_t span = std::max(1, total_height - 1);
    rows = std::min(rows, img->height);
    for (int i = 0; i < rows; i++) {
        // rows outside the window (a canvas reaching past its bottom) keep the end colours
        int64_t u = std::clamp<int64_t>(((int64_t)top + i) * 255 / span, 0, 255);
        Fill_Area(img, 0, i, width, i + 1, Mix(c1, c2, (int)u));
    }
}

// --- Blit_Image --------------------------------------------------------------------------------

// One source pixel over one target pixel: the premultiplied colour plus what its opacity lets
// through of the target.
static inline void Composite_Pixel(const uint8_t *s, uint8_t *d) {
    int o = 255 - s[3];  // opacity
    if (o == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0;
    } else if (o > 0) {
        int keep = 255 - o;
        for (int k = 0; k < 3; k++) d[k] = (uint8_t)(s[k] * o / 255 + (d[k] * keep + 127) / 255);
        d[3] = (uint8_t)((d[3] * keep + 127) / 255);
    }
}

// A row at the source's own width: runs of fully transparent pixels (a drawing's empty
// parts) are passed over two at a time.
static void Composite_Row(const uint8_t *s, uint8_t *d, int64_t count) {
    const uint64_t both_clear = 0xff000000ff000000ull;
    int64_t j = 0;
    for (; j + 1 < count; j += 2) {
        uint64_t two;
        memcpy(&two, s + j * 4, 8);
        if ((two & both_clear) == both_clear) continue;
        Composite_Pixel(s + j * 4, d + j * 4);
        Composite_Pixel(s + j * 4 + 4, d + j * 4 + 4);
    }
    if (j < count) Composite_Pixel(s + j * 4, d + j * 4);
}

void Blit_Image(Image_Record *target, const Image_Record *src, int x, int y, int w, int h) {
    if (!target || !src || !src->pixels || src->width < 1 || src->height < 1 || w < 1 || h < 1) return;
    int64_t i0 = std::max<int64_t>(0, -(int64_t)y), i1 = std::min<int64_t>(h, (int64_t)target->height - y);
    int64_t j0 = std::max<int64_t>(0, -(int64_t)x), j1 = std::min<int64_t>(w, (int64_t)target->width - x);
    if (i0 >= i1 || j0 >= j1) return;
    bool natural = w == src->width;
    std::vector<int32_t> columns(natural ? 0 : (size_t)(j1 - j0));  // the source column of each target column
    for (int64_t j = j0; j < j1 && !natural; j++) columns[(size_t)(j - j0)] = (int32_t)(j * src->width / w);
    for (int64_t i = i0; i < i1; i++) {
        const uint8_t *src_row = src->pixels + (size_t)(i * src->height / h) * src->width * 4;
        uint8_t *d = target->pixels + ((size_t)(y + i) * target->width + (size_t)(x + j0)) * 4;
        if (natural) {
            Composite_Row(src_row + j0 * 4, d, j1 - j0);
            continue;
        }
        for (int32_t column : columns) {
            Composite_Pixel(src_row + (size_t)column * 4, d);
            d += 4;
        }
    }
}

// --- glyphs -----------------------------------------------------------------------------------

// One line of text through the module's font engine, else in the bitmap font, inside clip.
static void Draw_Line(Image_Record *img, const Value *face, int x, int y, const char *text, int count, Rgb colour,
                      const Text_Clip &clip) {
    if (count <= 0) return;
    if (Glyph_Hook) {
        Glyph_Hook->Draw(img, face, x, y, text, count, colour, &clip);
        return;
    }
    Clip_Rect saved = Pixel_Clip;
    Pixel_Clip = {true, clip.x1, clip.y1, clip.x2 - 1, clip.y2 - 1};
    std::string line(text, (size_t)count);
    for (char &c : line)
        if (c == '\n') c = ' ';  // one line: a newline is not a line break here
    Draw_Bitmap_Text(img, x, y, line.c_str(), 1, colour);
    Pixel_Clip = saved;
}

// --- canvases ---------------------------------------------------------------------------------

struct Canvas_Effect {
    bool fit, tile;
    Gradient gradient;
};

static Canvas_Effect Read_Canvas_Effect(const Value *effect) {
    Canvas_Effect e = {false, false, {nullptr, nullptr}};
    if (!effect || effect->type != TYPE_BLOCK) return e;
    Series *s = effect->series;
    for (int32_t i = Value_Index_Clamped(effect); i < s->length; i++) {
        const Value *v = Cell_At(s, i);
        if (Is_Word_Named(v, "fit")) e.fit = true;
        else if (Is_Word_Named(v, "tile") || Is_Word_Named(v, "tile-view")) e.tile = true;
        else if (Is_Word_Named(v, "colorize")) i++;
        else if (Is_Word_Named(v, "gradient")) e.gradient = Read_Gradient(s, i);
    }
    return e;
}

static void Paint_Canvas_Gradient(Image_Record *img, const Gradient &g) {
    Rgb c1 = Tuple_Rgb(g.c1), c2 = Tuple_Rgb(g.c2);
    int h = img->height;
    for (int r = 0; r < h; r++) Fill_Area(img, 0, r, img->width, r + 1, Mix(c1, c2, h == 1 ? 0 : r * 255 / (h - 1)));
}

// The draw block runs on a fully transparent image of the canvas's size, which is then
// composited onto the canvas. The scratch image is reused from paint to paint (it holds no
// values, and the draw dialect runs no code, so no paint can start inside another).
static void Paint_Draw_Block(Image_Record *img, const Value *draw) {
    static Image_Record scratch = {0, 0, nullptr};
    static size_t scratch_bytes = 0;
    size_t bytes = (size_t)img->width * img->height * 4;
    if (bytes > scratch_bytes) {
        uint8_t *grown = (uint8_t *)realloc(scratch.pixels, bytes);
        if (!grown) return;  // no memory for the drawing: the canvas goes without it
        scratch.pixels = grown, scratch_bytes = bytes;
    }
    scratch.width = img->width, scratch.height = img->height;
    Clear_Image(&scratch, {0, 0, 0}, 255);
    Value block = *draw;
    Draw_Commands(&scratch, &block);
    Blit_Image(img, &scratch, 0, 0, img->width, img->height);
}

static void Paint_Canvas_Edge(Image_Record *img, const Value *face) {
    const Value *edge = Face_Edge(face);
    if (!edge) return;
    Rgb c = Field_Colour(edge, "color", EDGE);
    // the outline of the rectangle (1, 1)-(w - 1, h - 1), right and bottom exclusive
    int x1 = 1, y1 = 1, x2 = img->width - 1, y2 = img->height - 1;
    if (x1 >= x2 || y1 >= y2) return;
    Fill_Area(img, x1, y1, x2, y1 + 1, c);
    Fill_Area(img, x1, y2 - 1, x2, y2, c);
    Fill_Area(img, x1, y1, x1 + 1, y2, c);
    Fill_Area(img, x2 - 1, y1, x2, y2, c);
}

static void Paint_Canvas_Image(Image_Record *img, const Image_Record *picture, const Canvas_Effect &e) {
    int w = img->width, h = img->height, iw = picture->width, ih = picture->height;
    if (e.tile) {
        for (int y = 0; y < h; y += ih)
            for (int x = 0; x < w; x += iw) Blit_Image(img, picture, x, y, iw, ih);
    } else if (e.fit || (iw <= w && ih <= h)) {
        Blit_Image(img, picture, 0, 0, w, h);
    } else {
        Blit_Image(img, picture, (w - iw) / 2, (h - ih) / 2, iw, ih);
    }
}

// --- canvas text --------------------------------------------------------------------------------

struct Text_Style {
    Rgb colour;
    int align, valign;  // 0 left/top, 1 center/middle, 2 right/bottom
    bool shadow;
    int64_t shadow_x, shadow_y;
    int64_t origin_x, origin_y, margin_x, margin_y, tabs;
    bool wrap;
};

static int Alignment_Of(const Value *font, const char *field, const char *middle, const char *end) {
    const Value *word = Face_Field(font, field);
    if (!word) return 0;
    return Is_Word_Named(word, middle) ? 1 : Is_Word_Named(word, end) ? 2 : 0;
}

// Positions from faces are kept within +-2^24, far from overflow in any sum here.
static int64_t Bounded(int64_t n) { return std::clamp<int64_t>(n, -(1 << 24), 1 << 24); }


static void Read_Pair(const Value *object, const char *name, int64_t *x, int64_t *y) {
    if (const Value *p = Face_Field_Of(object, name, TYPE_PAIR)) *x = Bounded(Pair_X(p)), *y = Bounded(Pair_Y(p));
}

static Text_Style Read_Text_Style(const Value *face) {
    Text_Style t = {{0, 0, 0}, 0, 0, false, 0, 0, 0, 0, 0, 0, 40, false};
    if (const Value *font = Face_Field_Of(face, "font", TYPE_OBJECT)) {
        t.colour = Field_Colour(font, "color", t.colour);
        t.align = Alignment_Of(font, "align", "center", "right");
        t.valign = Alignment_Of(font, "valign", "middle", "bottom");
        Read_Pair(font, "shadow", &t.shadow_x, &t.shadow_y);
        t.shadow = t.shadow_x != 0 || t.shadow_y != 0;
    }
    if (const Value *para = Face_Field_Of(face, "para", TYPE_OBJECT)) {
        t.origin_x = t.origin_y = t.margin_x = t.margin_y = 2;
        Read_Pair(para, "origin", &t.origin_x, &t.origin_y);
        Read_Pair(para, "margin", &t.margin_x, &t.margin_y);
        const Value *tabs = Face_Field_Of(para, "tabs", TYPE_INTEGER);
        if (tabs && tabs->integer > 0) t.tabs = std::min<int64_t>(tabs->integer, 1 << 24);
        const Value *wrap = Face_Field_Of(para, "wrap?", TYPE_LOGIC);
        t.wrap = wrap ? wrap->logic : true;
    }
    return t;
}

struct Text_Line {
    size_t start, count;
    int64_t width;
};

// The width of a line grows by the first character in full and each later one two pixels
// narrower, as Text_Width measures.
static int64_t Grow(const Text_Metrics *m, int64_t width, size_t count, uint8_t c) {
    int64_t w = Char_Width(m, c);
    return count == 0 ? w : width + std::max<int64_t>(0, w - 2);
}

static int64_t Measure(const Text_Metrics *m, const std::string &text, size_t start, size_t count) {
    int64_t width = 0;
    for (size_t k = 0; k < count; k++) width = Grow(m, width, k, (uint8_t)text[start + k]);
    return width;
}

// A tab whose stop lies past this many pixels on its line becomes one space, which keeps the
// text a tab-laden line expands to within bounds; nothing that far out shows on a screen.
static const int64_t TAB_REACH = 1 << 20;

// One piece of text (no newline) with its tabs turned into spaces up to the next stop.
static std::string Expand_Tabs(const Text_Metrics *m, const char *piece, size_t length, int64_t tabs,
                               int64_t space) {
    std::string out;
    int64_t running = 0;
    for (size_t k = 0; k < length; k++) {
        if (piece[k] != '\t') {
            out += piece[k];
            running += Char_Width(m, (uint8_t)piece[k]);
            continue;
        }
        int64_t stop = (running / tabs + 1) * tabs;
        if (stop > TAB_REACH) stop = running + 1;
        while (running < stop) out += ' ', running += space;
    }
    return out;
}

// Breaks a piece into lines no wider than avail: before the last space seen, else before the
// character that overflows, keeping at least one character; spaces after a break are skipped.
static void Wrap_Piece(const Text_Metrics *m, const std::string &text, size_t from, size_t to, int64_t avail,
                       size_t limit, std::vector<Text_Line> *lines) {
    size_t s = from;
    do {
        size_t end = to, last_space = 0;
        int64_t width = 0;
        for (size_t k = s; k < to; k++) {
            width = Grow(m, width, k - s, (uint8_t)text[k]);
            if (text[k] == ' ' && k > s) last_space = k;
            if (width > avail) {
                end = last_space ? last_space : std::max(k, s + 1);
                break;
            }
        }
        lines->push_back({s, end - s, Measure(m, text, s, end - s)});
        s = end;
        while (s < to && text[s] == ' ') s++;
    } while (s < to && lines->size() < limit);
}

// The lines of the text, at most limit of them (the caller's limit lies below the canvas).
static void Layout_Text(const Value *face, const char *source, const Text_Style &t, int64_t avail, size_t limit,
                        std::string *text, std::vector<Text_Line> *lines) {
    Text_Metrics m = Face_Metrics(face);
    int64_t space = Char_Width(&m, ' ');
    if (space < 1) space = 4;
    for (const char *p = source; *p && lines->size() < limit;) {
        const char *nl = strchr(p, '\n');
        size_t length = nl ? (size_t)(nl - p) : strlen(p);
        size_t from = text->size();
        *text += Expand_Tabs(&m, p, length, t.tabs, space);
        size_t to = text->size();
        if (t.wrap && to > from) Wrap_Piece(&m, *text, from, to, avail, limit, lines);
        else lines->push_back({from, to - from, Measure(&m, *text, from, to - from)});
        p = nl ? nl + 1 : p + length;
    }
}

static void Paint_Canvas_Text(Image_Record *img, const Value *face, const char *source) {
    Text_Style t = Read_Text_Style(face);
    int64_t w = img->width, h = img->height;
    int64_t line_height = Glyph_Hook ? Glyph_Hook->Line_Height(face) : Face_Metrics(face).line_height;
    line_height = std::clamp<int64_t>(line_height, 6, 1 << 24);
    int64_t avail = std::max<int64_t>(8, w - t.origin_x - t.margin_x);
    // Past this many lines the block is taller than the canvas, so it starts at the origin
    // whatever its alignment, and the lines after these fall below the canvas.
    int64_t reach = h + std::abs(t.origin_y) + std::abs(t.margin_y) + std::abs(t.shadow_y);
    size_t limit = (size_t)(reach / line_height + 2);
    std::string text;
    std::vector<Text_Line> lines;
    Layout_Text(face, source, t, avail, limit, &text, &lines);
    int64_t block = line_height * (int64_t)lines.size();
    int64_t y = t.origin_y;
    if (t.valign == 1) y = std::max(t.origin_y, t.origin_y + (h - t.origin_y - t.margin_y - block) / 2);
    if (t.valign == 2) y = std::max(t.origin_y, h - t.margin_y - block);
    Rgb shade = Scale_Colour(t.colour, 1, 4);
    Text_Clip clip = {0, 0, (int)w, (int)h};
    for (const Text_Line &line : lines) {
        int64_t spare = avail - line.width;
        int64_t x = Bounded(t.origin_x + (t.align == 1 ? spare / 2 : t.align == 2 ? spare : 0));
        const char *chars = text.data() + line.start;
        int count = (int)std::min<size_t>(line.count, 1 << 24);
        if (t.shadow) Draw_Line(img, face, (int)(x + t.shadow_x), (int)(y + t.shadow_y), chars, count, shade, clip);
        Draw_Line(img, face, (int)x, (int)y, chars, count, t.colour, clip);
        y += line_height;
    }
}

void Paint_Canvas(Image_Record *img, const Canvas_Paint *c) {
    int w = img->width, h = img->height;
    if (!c->has_entry) {
        Fill_Area(img, 0, 0, w, h, BACKGROUND);
        return;
    }
    const Value *face = c->face;
    const Value *effect = Face_Field(face, "effect");
    Canvas_Effect e = Read_Canvas_Effect(effect);
    if (c->under_colour) Fill_Area(img, 0, 0, w, h, Tuple_Rgb(c->under_colour));
    else if (c->window_face) Paint_Window_Background(img, c->window_face, c->top, w, h, c->window_height);
    else Fill_Area(img, 0, 0, w, h, BACKGROUND);
    if (const Value *colour = Face_Field_Of(face, "color", TYPE_TUPLE)) Fill_Area(img, 0, 0, w, h, Tuple_Rgb(colour));
    if (Gradient_Complete(e.gradient)) Paint_Canvas_Gradient(img, e.gradient);
    if (const Value *draw = effect ? Effect_Draw_Block(effect, 0) : nullptr) Paint_Draw_Block(img, draw);
    Paint_Canvas_Edge(img, face);
    const Value *picture = Face_Field_Of(face, "image", TYPE_IMAGE);
    if (picture && picture->image && picture->image->pixels) Paint_Canvas_Image(img, picture->image, e);
    if (c->kind == 0) {
        const char *text = Face_Text(face);
        if (*text) Paint_Canvas_Text(img, face, text);
    }
}

// --- push buttons -------------------------------------------------------------------------------

void Paint_Button(Image_Record *img, const Value *face, bool pressed, bool disabled) {
    int w = img->width, h = img->height;
    Rgb fill = Field_Colour(face, "color", BUTTON_FACE);
    const Value *font = Face_Field_Of(face, "font", TYPE_OBJECT);
    Rgb ink = font ? Field_Colour(font, "color", {0, 0, 0}) : Rgb{0, 0, 0};
    const Value *edge = Face_Field_Of(face, "edge", TYPE_OBJECT);
    const Value *edge_colour = edge ? Face_Field_Of(edge, "color", TYPE_TUPLE) : nullptr;
    Rgb ring = EDGE, light = BEVEL_LIGHT, dark = BEVEL_DARK;
    if (edge_colour) {
        ring = Tuple_Rgb(edge_colour);
        light = {(uint8_t)((ring.r + 765) / 4), (uint8_t)((ring.g + 765) / 4), (uint8_t)((ring.b + 765) / 4)};
        dark = Scale_Colour(ring, 1, 2);
    }
    if (disabled) fill = Scale_Colour(fill, 2, 3), ink = DISABLED_TEXT;
    else if (pressed) fill = Scale_Colour(fill, 3, 4);
    Fill_Area(img, 0, 0, w, h, fill);
    for (int r = 0; r < 2; r++) {
        Rgb top_left = r == 0 ? ring : light, bottom_right = r == 0 ? ring : dark;
        Fill_Area(img, r, r, w - r, r + 1, top_left);
        Fill_Area(img, r, r, r + 1, h - r, top_left);
        Fill_Area(img, r, h - r - 1, w - r, h - r, bottom_right);
        Fill_Area(img, w - r - 1, r, w - r, h - r, bottom_right);
    }
    const char *text = Face_Text(face);
    if (!*text) return;
    Text_Clip clip = {3, 1, w - 3, h - 1};
    int count = (int)std::min<size_t>(strlen(text), 1 << 20);
    int tw = count * 6, th = 8;  // the bitmap font's extent
    if (Glyph_Hook) Glyph_Hook->Measure(face, text, count, &tw, &th);
    Draw_Line(img, face, clip.x1 + (clip.x2 - clip.x1 - tw) / 2, clip.y1 + (clip.y2 - clip.y1 - th) / 2, text, count,
              ink, clip);
}
