// Text metrics and the caret natives: size-text, caret-to-offset, offset-to-caret, textinfo.
// Widths come from a table in units of a twelfth (small sizes) or a twenty-fourth (from size 20)
// of the font size; fixed-pitch faces use seven twelfths for every character.
#include "view/text.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/series.h"
#include "eval/function.h"
#include "view/face.h"

// Width units of codes 32..126.
static const uint8_t Small_Units[95] = {
    5, 5, 6, 9, 9, 13, 10, 4, 6, 6, 7, 9, 5, 6, 5, 5,
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 5, 5, 9, 9, 9, 9,
    14, 10, 10, 11, 11, 10, 9, 11, 11, 5, 8, 10, 9, 12, 11, 11,
    10, 11, 11, 10, 9, 11, 10, 13, 10, 10, 9, 5, 5, 5, 8, 9,
    6, 9, 9, 8, 9, 9, 5, 9, 9, 5, 5, 8, 5, 12, 9, 9,
    9, 9, 6, 8, 5, 9, 8, 11, 8, 8, 8, 6, 5, 6, 9};
static const uint8_t Large_Units[95] = {
    9, 10, 13, 15, 15, 23, 19, 8, 10, 10, 11, 16, 9, 10, 9, 9,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 10, 10, 16, 16, 16, 17,
    25, 19, 19, 19, 19, 18, 17, 21, 19, 9, 15, 19, 17, 22, 19, 21,
    18, 21, 19, 18, 17, 19, 18, 25, 18, 18, 17, 10, 9, 10, 16, 15,
    10, 15, 17, 15, 17, 15, 10, 17, 17, 9, 9, 15, 9, 23, 17, 17,
    17, 17, 11, 15, 10, 17, 15, 21, 15, 15, 14, 11, 9, 11, 16};

// Matches each mark case-insensitively at every position of the name, so a mark anywhere inside it
// counts. An empty name gives false.
static bool Names_Fixed_Pitch(const char *name) {
    static const char *const marks[] = {"courier", "fixed", "mono"};
    for (const char *mark : marks)
        for (const char *p = name; *p; p++)
            if (strncasecmp(p, mark, strlen(mark)) == 0) return true;
    return false;
}

// Positions and sizes from faces are kept within +-2^40, far from overflow in any sum here.
static int64_t Bounded(int64_t n) { return std::clamp<int64_t>(n, -((int64_t)1 << 40), (int64_t)1 << 40); }

// Adds the pair only when v is a pair!. A null or other value leaves x and y as they were, so a
// missing offset or origin adds nothing.
static void Add_Pair(const Value *v, int64_t *x, int64_t *y) {
    if (v && v->type == TYPE_PAIR) *x += Bounded(Pair_X(v)), *y += Bounded(Pair_Y(v));
}

// Starts from size 12, proportional, origin 0x0. Only a font object supplies size, name and
// offset, and only a para object adds its origin.
Text_Metrics Face_Metrics(const Value *face) {
    Text_Metrics m = {12, false, 0, 0, 0};
    const Value *font = Face_Field_Of(face, "font", TYPE_OBJECT);
    if (font) {
        const Value *size = Face_Field_Of(font, "size", TYPE_INTEGER);
        // sizes past a million points measure as a million: the widths stay far from overflow
        if (size && size->integer > 0) m.size = std::min<int64_t>(size->integer, 1000000);
        const Value *name = Face_Field_Of(font, "name", TYPE_STRING);
        if (name) m.fixed_pitch = Names_Fixed_Pitch(Text_At(name->series, Value_Index_Clamped(name)));
        Add_Pair(Face_Field(font, "offset"), &m.origin_x, &m.origin_y);
    }
    // Rounds to the nearest pixel by adding half the divisor. Size 12 gives (168 + 6) / 12 = 14;
    // size 24 gives (648 + 12) / 24 = 27. Size is at least 1, so this is at least 1, and later
    // divisions by it are safe.
    m.line_height = m.size < 20 ? (14 * m.size + 6) / 12 : (27 * m.size + 12) / 24;
    const Value *para = Face_Field_Of(face, "para", TYPE_OBJECT);
    if (para) Add_Pair(Face_Field(para, "origin"), &m.origin_x, &m.origin_y);
    return m;
}

// Rounds to the nearest pixel by adding half the divisor. At size 12, fixed pitch gives 90 / 12 =
// 7, and a code outside 32..126 gives (72 + 6) / 12 = 6.
int64_t Char_Width(const Text_Metrics *m, uint8_t c) {
    int64_t s = m->size;
    if (m->fixed_pitch) return (7 * s + 6) / 12;
    bool table = c >= 32 && c <= 126;
    if (s < 20) return ((table ? Small_Units[c - 32] : 6) * s + 6) / 12;
    return ((table ? Large_Units[c - 32] : 14) * s + 12) / 24;
}

int64_t Text_Width(const Value *face, const char *chars, int64_t count) {
    if (count <= 0) return 0;
    Text_Metrics m = Face_Metrics(face);
    int64_t width = Char_Width(&m, (uint8_t)chars[0]);
    // Each later character overlaps the one before by two pixels. Three fixed-pitch characters at
    // size 12 give 7 + 5 + 5 = 17.
    for (int64_t i = 1; i < count; i++) width += std::max<int64_t>(0, Char_Width(&m, (uint8_t)chars[i]) - 2);
    return width;
}

// --- the face's text ----------------------------------------------------------------------------

struct Face_String {
    const Value *text;  // the string!, or null
    // Points at the character at the text's clamped index, so chars[0..count) is the rest of the
    // string.
    const uint8_t *chars;
    int64_t count;      // characters from the text's index
};

// With no string! text the result is all null and zero; callers test t.text before using chars.
static Face_String Text_Of_Face(const Value *face) {
    Face_String t = {nullptr, nullptr, 0};
    const Value *text = Face_Field_Of(face, "text", TYPE_STRING);
    if (!text) return t;
    t.text = text;
    t.chars = (const uint8_t *)Text_At(text->series, Value_Index_Clamped(text));
    t.count = Value_Remaining(text);
    return t;
}

// A position given as a string! of the face's own text series: its index.
static bool Position_In_Text(const Value *v, const Face_String *t, int64_t *position) {
    // Compares series identity, not content: a string with equal characters in another series
    // gives false and leaves position unchanged.
    if (v->type != TYPE_STRING || v->series != t->text->series) return false;
    *position = v->index;
    return true;
}

// A plain sum, without the two-pixel overlap that Text_Width and size-text apply.
static int64_t Sum_Widths(const Text_Metrics *m, const uint8_t *chars, int64_t count) {
    int64_t sum = 0;
    for (int64_t i = 0; i < count; i++) sum += Char_Width(m, chars[i]);
    return sum;
}

// --- size-text ----------------------------------------------------------------------------------

struct Wrap_Rules {
    int64_t tabs;   // tab stop width
    int64_t limit;  // wrap width, 0 for none
};

// Defaults to 40-pixel tabs and no wrapping. Wrapping needs wrap? true and a size x of at least 9.
// A size of 300 with origin x 2 and margin x 2 gives a limit of 296, and the limit is never below
// 16.
static Wrap_Rules Face_Wrap_Rules(const Value *face) {
    Wrap_Rules r = {40, 0};
    const Value *para = Face_Field_Of(face, "para", TYPE_OBJECT);
    if (!para) return r;
    const Value *tabs = Face_Field_Of(para, "tabs", TYPE_INTEGER);
    if (tabs && tabs->integer > 0) r.tabs = std::min<int64_t>(tabs->integer, (int64_t)1 << 40);
    const Value *wrap = Face_Field_Of(para, "wrap?", TYPE_LOGIC);
    const Value *size = Face_Field_Of(face, "size", TYPE_PAIR);
    if (wrap && wrap->logic && size && Pair_X(size) >= 9) {
        int64_t ox = 0, oy = 0, mx = 0, my = 0;
        Add_Pair(Face_Field(para, "origin"), &ox, &oy);
        Add_Pair(Face_Field(para, "margin"), &mx, &my);
        r.limit = std::max<int64_t>(16, Bounded(Pair_X(size)) - ox - mx);
    }
    return r;
}

// The result pair is the widest line by line_height times the line count. Empty text still counts
// one line, giving 0 by one line height.
void N_size_text(Value *out, Value *args, int) {
    const Value *face = &args[0];
    Text_Metrics m = Face_Metrics(face);
    Face_String t = Text_Of_Face(face);
    Wrap_Rules rules = Face_Wrap_Rules(face);
    int64_t line = 0, widest = 0, lines = 1;
    int64_t line_start = 0;  // where the current line's characters begin
    for (int64_t i = 0; i < t.count; i++) {
        uint8_t c = t.chars[i];
        if (c == '\n') {
            widest = std::max(widest, line);
            line = 0;
            lines++;
            line_start = i + 1;
            continue;
        }
        if (c == '\t') {
            // tab stops up to 2^40 apart: the line saturates at 2^52 rather than overflowing
            line = std::min<int64_t>((int64_t)1 << 52, rules.tabs * (line / rules.tabs + 1));
            continue;
        }
        int64_t w = Char_Width(&m, c);
        // The first character of a line is taken at full width and never wraps, even when it alone
        // exceeds the limit. After a tab the line is above zero, so this does not apply.
        if (line <= 0) {
            line += w;
            continue;
        }
        // Later characters count two pixels narrower, and a line wraps only when a limit is set
        // and the narrowed sum would pass it.
        int64_t narrow = std::max<int64_t>(0, w - 2), next = line + narrow;
        if (rules.limit <= 0 || next <= rules.limit) {
            line = next;
            continue;
        }
        // wrap: the word in progress (after the last space of this line) moves down with c
        int64_t space = i - 1;
        while (space >= line_start && t.chars[space] != ' ') space--;
        // Carries the word only when a space lies within this line and is not the character just
        // before c. Otherwise c starts the new line alone at its narrowed width.
        if (space >= line_start && space < i - 1) {
            int64_t carried = Sum_Widths(&m, t.chars + space + 1, i - space - 1);
            widest = std::max(widest, line - carried);
            line = carried + narrow;
            line_start = space + 1;
        } else {
            widest = std::max(widest, line);
            line = narrow;
            line_start = i;
        }
        lines++;
    }
    // Folds the last line, never compared in the loop, into the widest.
    Set_Pair(out, std::max(line, widest), m.line_height * lines);
}

// --- the caret ----------------------------------------------------------------------------------

void N_caret_to_offset(Value *out, Value *args, int) {
    // An integer offset is one-based: 1 is before the first character, so 3 gives p = 2.
    const Value *face = &args[0], *offset = &args[1];
    Face_String t = Text_Of_Face(face);
    // Without string! text the result is 0x0, not the origin.
    if (!t.text) {
        Set_Pair(out, 0, 0);
        return;
    }
    Text_Metrics m = Face_Metrics(face);
    int64_t p;
    if (offset->type == TYPE_INTEGER) {
        p = offset->integer < 1 ? 0 : offset->integer - 1;  // clamped below: no wrap at the least integer
    } else if (!Position_In_Text(offset, &t, &p)) {
        Set_Pair(out, m.origin_x, m.origin_y);
        return;
    }
    // An offset past the end puts the caret after the last character.
    p = std::clamp<int64_t>(p, 0, t.count);
    int64_t lines = 0, line_start = 0;
    for (int64_t i = 0; i < p; i++)
        if (t.chars[i] == '\n') lines++, line_start = i + 1;
    // Fixed pitch at size 12 with "ab\ncd" and offset 5 gives p = 4, one line above, and x = 7, so
    // the pair is 7x14 plus the origin.
    int64_t x = Sum_Widths(&m, t.chars + line_start, p - line_start);
    Set_Pair(out, x + m.origin_x, lines * m.line_height + m.origin_y);
}

void N_offset_to_caret(Value *out, Value *args, int) {
    const Value *face = &args[0], *offset = &args[1];
    Face_String t = Text_Of_Face(face);
    if (!t.text) {
        const Value *text = Face_Field(face, "text");
        if (text) *out = *text;
        else Set_None(out);
        return;
    }
    Text_Metrics m = Face_Metrics(face);
    int64_t px = 0, py = 0;
    if (offset->type == TYPE_PAIR) px = Bounded(Pair_X(offset)), py = Bounded(Pair_Y(offset));
    int64_t line = std::max<int64_t>(py - m.origin_y, 0) / m.line_height;
    int64_t i = 0;
    for (int64_t skipped = 0; skipped < line && i < t.count; i++)
        if (t.chars[i] == '\n') skipped++;
    for (int64_t sum = 0; i < t.count && t.chars[i] != '\n'; i++) {
        int64_t w = Char_Width(&m, t.chars[i]);
        // The caret goes before a character when the point is left of its middle. With widths of
        // 7, x 2 gives i = 0, and x 3 passes the first character (3 < 3 fails) and stops at i = 1.
        if (px - m.origin_x < sum + w / 2) break;
        sum += w;
    }
    *out = *t.text;
    // The index counts from the text's clamped index, and the result shares the text's series.
    out->index = (int32_t)(Value_Index_Clamped(t.text) + i);
}

// Writes start, num-chars, offset and size of one line into info's fields; the result itself is
// none in every case.
void N_textinfo(Value *out, Value *args, int) {
    const Value *face = &args[0], *info = &args[1], *line = &args[2];
    Set_None(out);
    Face_String t = Text_Of_Face(face);
    if (!t.text || info->type != TYPE_OBJECT) return;
    Text_Metrics m = Face_Metrics(face);
    int64_t n = 0;
    // A string of the text's own series gives its index. Any other kind leaves n at 0, the first
    // line.
    if (line->type == TYPE_INTEGER) n = line->integer;
    else Position_In_Text(line, &t, &n);
    // after the n-th newline, or after the last one when there are fewer
    int64_t start = 0, seen = 0;
    // With "ab\ncd", n = 1 gives start 3 and, below, a count of 2; n of 0 or less gives start 0.
    for (int64_t i = 0; i < t.count && seen < n; i++)
        if (t.chars[i] == '\n') start = i + 1, seen++;
    int64_t count = 0;
    while (start + count < t.count && t.chars[start + count] != '\n') count++;
    Value v = *t.text;
    v.index = (int32_t)(Value_Index_Clamped(t.text) + start);
    Set_Or_Add(info->context, "start", &v);
    Set_Integer(&v, count);
    Set_Or_Add(info->context, "num-chars", &v);
    Set_Pair(&v, m.origin_x, m.origin_y);
    Set_Or_Add(info->context, "offset", &v);
    // Width uses full character widths, with no two-pixel overlap; the height is one line.
    Set_Pair(&v, Sum_Widths(&m, t.chars + start, count), m.line_height);
    Set_Or_Add(info->context, "size", &v);
}
