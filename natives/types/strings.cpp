// Natives that reshape text: trim in its modes, uppercase and lowercase, split, dehex,
// to-hex, and as-string/as-binary, which give a second view of one series. All but the
// last two leave their argument alone and build a new string.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/series.h"
#include "eval/function.h"
#include "natives/series/series_args.h"
#include "core/arith.h"

// Argument cells of the documented specs.
enum { TRIM_SERIES = 0, TRIM_HEAD, TRIM_TAIL, TRIM_AUTO, TRIM_LINES, TRIM_ALL, TRIM_WITH, TRIM_STR };
// Argument cells of uppercase and lowercase: the value, the /part refinement and its range.
enum { CASE_STRING = 0, CASE_PART, CASE_RANGE };

static inline bool Is_Space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
static inline bool Is_Blank(uint8_t c) { return c == ' ' || c == '\t'; }

// The bytes of a value's remaining part.
static const uint8_t *Rest_Of(const Value *v, int32_t *len) {
    *len = Value_Remaining(v);
    return Bytes_At(v->series, Value_Index_Clamped(v));
}

// A new string! with room for len bytes; the caller writes them and sets the length.
static uint8_t *New_String(Value *out, int32_t len) {
    // The buffer holds len bytes, so each writer below must emit at most that many; every trim
    // mode writes no more bytes than it reads.
    Series *s = Make_Series(KIND_TEXT, len);
    Set_Series(out, TYPE_STRING, s, 0);
    return s->data.bytes;
}

static void Finish_String(Value *out, const uint8_t *end) {
    Set_Series_Length(out->series, end - out->series->data.bytes);
}

// --- trim -----------------------------------------------------------------------------

static uint8_t *Trim_Set(uint8_t *w, const uint8_t *p, int32_t n, const Value *with) {
    // A byte table of what to drop. Whitespace is always in it, and /with adds its char or each
    // byte of its string's remaining part, so those bytes go wherever they stand.
    bool drop[256] = {};
    drop[' '] = drop['\t'] = drop['\n'] = drop['\r'] = true;
    if (with && with->type == TYPE_CHAR) drop[with->chr] = true;
    if (with && with->type == TYPE_STRING) {
        int32_t m;
        const uint8_t *q = Rest_Of(with, &m);
        for (int32_t i = 0; i < m; i++) drop[q[i]] = true;
    }
    for (int32_t i = 0; i < n; i++)
        if (!drop[p[i]]) *w++ = p[i];
    return w;
}

// Lines here exclude their line feed, so an empty line or one of only spaces, tabs and carriage
// returns counts as blank.
static bool Line_Is_Blank(const uint8_t *p, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; i++)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r') return false;
    return true;
}

// Gives the position of the next line feed at or after from, or n when there is none, so the last
// line ends at the buffer's end.
static int32_t Line_End(const uint8_t *p, int32_t from, int32_t n) {
    const void *lf = memchr(p + from, '\n', (size_t)(n - from));
    return lf ? (int32_t)((const uint8_t *)lf - p) : n;
}

// Blank leading lines go; every line loses up to the first line's indent.
static uint8_t *Trim_Auto(uint8_t *w, const uint8_t *p, int32_t n) {
    // For example, "\n  a\n    b\n c" skips the blank first line and takes an indent of 2 from "
    // a". It gives "a\n  b\nc", since each line loses at most 2 leading blanks and stops at its
    // first non-blank.
    int32_t at = 0;
    while (at < n) {
        int32_t end = Line_End(p, at, n);
        if (!Line_Is_Blank(p, at, end)) break;
        at = end < n ? end + 1 : n;
    }
    // The indent is the run of spaces and tabs that opens the first non-blank line, or 0 when
    // every line is blank.
    int32_t indent = 0;
    while (at + indent < n && Is_Blank(p[at + indent])) indent++;
    while (at < n) {
        int32_t end = Line_End(p, at, n);
        for (int32_t k = 0; k < indent && at < end && Is_Blank(p[at]); k++) at++;
        memcpy(w, p + at, (size_t)(end - at));
        w += end - at;
        // A line feed is written only where the input had one, so the output gains none; blank
        // lines after the first text line are kept.
        if (end < n) *w++ = '\n';
        at = end + 1;
    }
    return w;
}

// Strips whitespace at both ends and collapses each inner run of whitespace to one space: "  a
// \n\t b  " gives "a b".
static uint8_t *Trim_Lines(uint8_t *w, const uint8_t *p, int32_t n) {
    int32_t from = 0, to = n;
    while (from < to && Is_Space(p[from])) from++;
    while (to > from && Is_Space(p[to - 1])) to--;
    for (int32_t i = from; i < to; i++) {
        if (!Is_Space(p[i])) *w++ = p[i];
        else if (!Is_Space(p[i - 1])) *w++ = ' ';
    }
    return w;
}

// Non-strings, and strings with no series, come back unchanged; the argument itself is never
// modified.
void N_trim(Value *out, Value *args, int count) {
    const Value *target = &args[TRIM_SERIES];
    if (target->type != TYPE_STRING || !target->series) {
        *out = *target;
        return;
    }
    int32_t n;
    const uint8_t *p = Rest_Of(target, &n);
    Value result;
    uint8_t *w = New_String(&result, n), *end;
    bool head = Ref_Set(args, count, TRIM_HEAD), tail = Ref_Set(args, count, TRIM_TAIL);
    // Modes are chosen in this order: /all or /with wins over /auto, which wins over /lines. /head
    // and /tail apply only when none of those is set.
    if (Ref_Set(args, count, TRIM_ALL) || Ref_Set(args, count, TRIM_WITH)) {
        end = Trim_Set(w, p, n, Ref_Set(args, count, TRIM_WITH) ? Ref_Arg(args, count, TRIM_STR) : nullptr);
    } else if (Ref_Set(args, count, TRIM_AUTO)) {
        end = Trim_Auto(w, p, n);
    } else if (Ref_Set(args, count, TRIM_LINES)) {
        end = Trim_Lines(w, p, n);
    } else {
        if (!head && !tail) head = tail = true;
        int32_t from = 0, to = n;
        if (head) while (from < to && Is_Space(p[from])) from++;
        if (tail) while (to > from && Is_Space(p[to - 1])) to--;
        memcpy(w, p + from, (size_t)(to - from));
        end = w + (to - from);
    }
    Finish_String(&result, end);
    *out = result;
}

// --- uppercase, lowercase ----------------------------------------------------------

static void Change_Case(Value *out, Value *args, int count, int (*convert)(int)) {
    const Value *v = &args[CASE_STRING];
    if (v->type == TYPE_CHAR) {
        Set_Char(out, (uint8_t)convert(v->chr));
        return;
    }
    if (v->type != TYPE_STRING || !v->series) {
        *out = *v;
        return;
    }
    int32_t n;
    Value result;
    uint8_t *w = New_String(&result, Value_Remaining(v));
    const uint8_t *p = Rest_Of(v, &n);
    int64_t k = n;
    // /part takes an integer count of bytes, or a series whose length minus its own index gives
    // the count. The count is clamped to 0..n, so "hello" with /part 2 uppercases to "HEllo".
    const Value *range = Ref_Set(args, count, CASE_PART) ? Ref_Arg(args, count, CASE_RANGE) : nullptr;
    if (range && range->type == TYPE_INTEGER) k = range->integer;
    else if (range && Has_Series(range->type) && range->series) k = (int64_t)range->series->length - range->index;
    if (k > n) k = n;
    if (k < 0) k = 0;
    for (int32_t i = 0; i < n; i++) w[i] = i < k ? (uint8_t)convert(p[i]) : p[i];
    Finish_String(&result, w + n);
    *out = result;
}

static int Ascii_Upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
static int Ascii_Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

void N_uppercase(Value *out, Value *args, int count) { Change_Case(out, args, count, Ascii_Upper); }
void N_lowercase(Value *out, Value *args, int count) { Change_Case(out, args, count, Ascii_Lower); }

// --- split --------------------------------------------------------------------------

void N_split(Value *out, Value *args, int) {
    const Value *series = &args[0], *delimiter = &args[1];
    uint8_t d = ' ';
    // The delimiter is a single byte: a char, the first byte of a non-empty string, or a space
    // otherwise.
    if (delimiter->type == TYPE_CHAR) d = delimiter->chr;
    else if (delimiter->type == TYPE_STRING && delimiter->series && Value_Remaining(delimiter) > 0)
        d = *Bytes_At(delimiter->series, Value_Index_Clamped(delimiter));
    Value result, piece;
    Set_Block(&result);
    if (series->type == TYPE_STRING && series->series) {
        int32_t n, start = 0;
        const uint8_t *p = Rest_Of(series, &n);
        // The loop runs to i == n so the last piece is emitted; "a,,b" split on a comma gives "a",
        // "" and "b".
        for (int32_t i = 0; i <= n; i++) {
            if (i < n && p[i] != d) continue;
            Set_String_Len(&piece, (const char *)p + start, (size_t)(i - start));
            Append_Value(result.series, &piece);
            start = i + 1;
        }
    }
    *out = result;
}

// --- dehex, to-hex ------------------------------------------------------------------

void N_dehex(Value *out, Value *args, int) {
    const Value *v = &args[0];
    if (v->type != TYPE_STRING || !v->series) {
        *out = *v;
        return;
    }
    int32_t n;
    Value result;
    uint8_t *w = New_String(&result, Value_Remaining(v));
    const uint8_t *p = Rest_Of(v, &n);
    for (int32_t i = 0; i < n; i++) {
        int hi, lo;
        // Decodes %hh only when two hex digits follow; any other % is copied as it is, so the
        // output is never longer than the input.
        if (p[i] == '%' && i + 2 < n && (hi = Hex_Digit_Value(p[i + 1])) >= 0 &&
            (lo = Hex_Digit_Value(p[i + 2])) >= 0) {
            *w++ = (uint8_t)(hi * 16 + lo);
            i += 2;
        } else {
            *w++ = p[i];
        }
    }
    Finish_String(&result, w);
    *out = result;
}

void N_to_hex(Value *out, Value *args, int) {
    const Value *v = &args[0];
    uint32_t n = 0;
    // Integers keep their low 32 bits, decimals are rounded half away from zero first, and any
    // other type gives 0.
    if (v->type == TYPE_INTEGER) n = (uint32_t)v->integer;
    else if (v->type == TYPE_DECIMAL) n = (uint32_t)Round_Half_Away(v->decimal);
    else if (v->type == TYPE_CHAR) n = v->chr;
    char text[16];
    // The result is always eight uppercase hex digits: 255 gives 000000FF and -1 gives FFFFFFFF.
    snprintf(text, sizeof text, "%08llX", (unsigned long long)n);
    Set_String(out, text);
    out->type = TYPE_ISSUE;
}

// --- as-string, as-binary -----------------------------------------------------------

// A byte series seen as text must keep a NUL past its end, as text series do: grow the
// buffer by one while it is still a byte series, then let it count as text.
static void Make_Text_Kind(Series *s) {
    if (s->kind == KIND_TEXT) return;
    // Room for the terminating NUL is taken while the series is still a byte series. Lowering the
    // capacity by one keeps that byte reserved once the series counts as text.
    Ensure_Capacity(s, (int64_t)s->length + 1);
    s->data.bytes[s->length] = 0;
    s->capacity -= 1;
    s->kind = KIND_TEXT;
}

static void Same_Series_As(Value *out, const Value *v, int from, int to) {
    if (v->type != from || !v->series) {
        *out = *v;
        return;
    }
    Series *s = v->series;
    if (to == TYPE_STRING) Make_Text_Kind(s);
    // Both values now share one series, so a change made through either one shows in the other.
    Series_Retain(s);
    Set_Series(out, to, s, 0);
}

void N_as_string(Value *out, Value *args, int) { Same_Series_As(out, &args[0], TYPE_BINARY, TYPE_STRING); }
void N_as_binary(Value *out, Value *args, int) { Same_Series_As(out, &args[0], TYPE_STRING, TYPE_BINARY); }
