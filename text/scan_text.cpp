// The scanner's text-like forms: quoted and braced strings with caret escapes, characters,
// base-16 and base-64 binaries, #[...] constructed values, issues, files, tags, urls and
// emails. Strings are copied a run at a time, never a byte per allocation.
#include <cstring>

#include "core/chars.h"
#include "core/series.h"
#include "text/scan.h"
#include "text/scan_internal.h"

// Grows the series only when it is full, asking for one more slot; how much spare room that leaves
// is up to Reserve_Private.
static inline void Push_Byte(Series *s, uint8_t byte) {
    if (s->length >= s->capacity) Reserve_Private(s, (int64_t)s->length + 1);
    Append_Byte(s, byte);
}

// --- escapes ----------------------------------------------------------------

static bool Same_Name(const char *t, size_t len, const char *name) {
    // Comparing lengths first keeps a prefix such as "ta" from matching "tab"; only the text side
    // is lowered, so the table names must be lowercase.
    if (strlen(name) != len) return false;
    for (size_t i = 0; i < len; i++)
        if (Lower((uint8_t)t[i]) != name[i]) return false;
    return true;
}

// The text between "^(" and ")": a hexadecimal code or a character name; -1 when neither.
static int Named_Char(const char *t, size_t len) {
    // A name made only of hex digits is a code, and only its low byte is kept: "^(41)" gives 0x41
    // and "^(141)" gives 0x41 too.
    bool hex = true;
    for (size_t i = 0; i < len; i++) hex = hex && Is_Hex((uint8_t)t[i]);
    if (hex) {
        unsigned v = 0;
        for (size_t i = 0; i < len; i++) v = (v << 4) | (unsigned)Hex_Value((uint8_t)t[i]);
        return (int)(v & 0xFF);
    }
    static const struct { const char *name; int code; } names[] = {
        {"null", 0}, {"back", 8}, {"tab", 9}, {"line", 10}, {"page", 12},
        {"esc", 27}, {"del", 127}, {"space", 32}, {"cr", 13},
    };
    for (auto &n : names)
        if (Same_Name(t, len, n.name)) return n.code;
    return -1;
}

int Escape_At(const Scanner *s, const char **q) {
    const char *p = *q;
    int c = Peek(s, p);
    // A plain byte stands for itself and moves the cursor one place.
    if (c != '^') {
        *q = p + 1;
        return c;
    }
    int d = Peek(s, p + 1);
    if (d == 0) {  // a caret closing the text stands for NUL and ends it
        *q = p + 1;
        return 0;
    }
    *q = p + 2;
    switch (d) {
    case '"': return '"';
    case '-': return 9;
    case '/': return 10;
    case '^': return '^';
    case '{':
    case '}': return d;
    case '~': return 127;
    case '(': {
        const char *name = p + 2;
        // Looks for ')' among the next 15 bytes, so a name may have at most 14 characters; the
        // first ')' decides, even when its name is unknown.
        for (size_t i = 0; i <= 14; i++) {
            int k = Peek(s, name + i);
            if (k == 0) break;
            if (k != ')') continue;
            int code = i > 0 ? Named_Char(name, i) : -1;
            if (code < 0) break;
            *q = name + i + 1;
            return code;
        }
        // For "^(xyz)" this yields '(' and the cursor sits on 'x', so "xyz)" is then read as
        // ordinary characters.
        return '(';  // the scan goes on just after the parenthesis
    }
    }
    // '@' through '_' map to 0 through 31 and lowercase letters likewise, so "^A" and "^a" both
    // give 1; any other byte stands for itself, as in "^!".
    if (d >= 64 && d <= 95) return d - 64;
    if (d >= 'a' && d <= 'z') return d - 96;
    return d;
}

int Scan_Escape(const char **cursor, const char *end) {
    // Wraps the bare cursor in a Scanner so every read is bounds-checked; at the end it returns 0
    // without moving the cursor.
    Scanner s = {*cursor, end, nullptr, nullptr, nullptr, 0};
    if (Peek(&s, *cursor) == 0) return 0;
    return Escape_At(&s, cursor);
}

// --- strings ----------------------------------------------------------------

// Copies the run of bytes before the first of stop_a, stop_b, '^' or NUL.
static const char *Copy_Run(const Scanner *s, const char *q, Series *out, char stop_a, char stop_b) {
    // For quoted strings both stop bytes are '"'; a NUL byte also stops the run, since it ends the
    // text.
    const char *run = q;
    while (q < s->end) {
        char c = *q;
        if (c == stop_a || c == stop_b || c == '^' || c == 0) break;
        q++;
    }
    if (q > run) {
        // One reservation per run rather than per byte.
        Reserve_Private(out, (int64_t)out->length + (q - run));
        Append_Bytes(out, run, (size_t)(q - run));
    }
    return q;
}

void Scan_Quoted(Scanner *s, Value *out) {
    Series *text = Make_Series(KIND_TEXT, 32);
    const char *q = s->p + 1;
    for (;;) {
        q = Copy_Run(s, q, text, '"', '"');
        int c = Peek(s, q);
        // Text that ends without a closing quote still yields the string read so far, with the
        // cursor at the end.
        if (c == 0) break;
        if (c == '"') {
            q++;
            break;
        }
        Push_Byte(text, (uint8_t)Escape_At(s, &q));
    }
    s->p = q;
    Set_Series(out, TYPE_STRING, text, 0);
}

void Scan_Braced(Scanner *s, Value *out) {
    Series *text = Make_Series(KIND_TEXT, 32);
    const char *q = s->p + 1;
    // Nested braces are kept in the text and only the outermost closing brace is dropped:
    // "{a{b}c}" gives "a{b}c"; escaped braces "^{" leave the depth alone.
    long depth = 1;
    for (;;) {
        q = Copy_Run(s, q, text, '{', '}');
        int c = Peek(s, q);
        if (c == 0) break;
        if (c == '^') {
            Push_Byte(text, (uint8_t)Escape_At(s, &q));
            continue;
        }
        q++;
        if (c == '{') depth++;
        else if (--depth == 0) break;
        Push_Byte(text, (uint8_t)c);
    }
    s->p = q;
    Set_Series(out, TYPE_STRING, text, 0);
}

void Scan_Char(Scanner *s, Value *out) {
    // Skips the two-byte opener; an empty literal, or one at the end of the text, gives character
    // 0.
    const char *q = s->p + 2;
    int c = Peek(s, q);
    if (c == '"') {
        s->p = q + 1;
        return Set_Char(out, 0);
    }
    if (c == 0) {
        s->p = q;
        return Set_Char(out, 0);
    }
    c = Escape_At(s, &q);
    // A missing closing quote is tolerated and the character is kept.
    if (Peek(s, q) == '"') q++;
    s->p = q;
    Set_Char(out, (uint8_t)c);
}

// --- binaries ---------------------------------------------------------------

void Scan_Binary_16(Scanner *s, Value *out) {
    Series *bytes = Make_Series(KIND_BYTES, 16);
    const char *q = s->p + 2;
    for (;;) {
        int c = Peek(s, q);
        if (c == 0) break;
        q++;
        if (c == '}') break;
        // Blanks and other non-hex bytes are skipped; digits pair greedily, so "abc}" gives 0xAB
        // then 0x0C.
        if (!Is_Hex(c)) continue;
        int v = Hex_Value(c);
        int d = Peek(s, q);
        if (Is_Hex(d)) {
            v = v * 16 + Hex_Value(d);
            q++;
        }
        Push_Byte(bytes, (uint8_t)v);
    }
    s->p = q;
    Set_Series(out, TYPE_BINARY, bytes, 0);
}

void Scan_Binary_64(Scanner *s, Value *out) {
    Series *bytes = Make_Series(KIND_BYTES, 64);
    // Skips the three-byte prefix and an optional '{' or '"' opener.
    const char *q = s->p + 3;
    if (Peek(s, q) == '{' || Peek(s, q) == '"') q++;
    uint32_t acc = 0;
    int pending = 0;
    for (;;) {
        int c = Peek(s, q);
        if (c == 0) break;
        q++;
        if (c == '}' || c == '"') break;
        int v = Base64_Digit_Value(c);
        if (v < 0) continue;
        acc = (acc << 6) | (uint32_t)v;
        pending += 6;
        // Every 8 pending bits make a byte and the used bits are masked off, so acc never holds
        // more than 12 bits; four digits give 24 bits, which is three bytes, and fewer than 8
        // leftover bits at the end are dropped.
        if (pending >= 8) {
            pending -= 8;
            Push_Byte(bytes, (uint8_t)(acc >> pending));
            acc &= (1u << pending) - 1;
        }
    }
    s->p = q;
    Set_Series(out, TYPE_BINARY, bytes, 0);
}

// --- issues, files, constructed values --------------------------------------

static void Set_Text_Value(Value *out, int type, const char *t, size_t len) {
    // The series gets exactly len bytes of capacity.
    Series *text = Make_Series(KIND_TEXT, (int64_t)len);
    Append_Bytes(text, t, len);
    Set_Series(out, type, text, 0);
}

void Scan_Constructed(Scanner *s, Value *out) {
    const char *t = s->p + 2, *q = t;
    while (q - t < 30 && Peek(s, q) != 0 && *q != ']') q++;
    size_t len = (size_t)(q - t);
    if (Peek(s, q) == ']') q++;
    s->p = q;
    // Only these four exact names make special values; any other name becomes an issue holding
    // that name.
    if (len == 4 && memcmp(t, "none", 4) == 0) Set_None(out);
    else if (len == 4 && memcmp(t, "true", 4) == 0) Set_Logic(out, 1);
    else if (len == 5 && memcmp(t, "false", 5) == 0) Set_Logic(out, 0);
    else if (len == 5 && memcmp(t, "unset", 5) == 0) Set_Unset(out);
    else Set_Text_Value(out, TYPE_ISSUE, t, len);
}

void Scan_Issue(Scanner *s, Value *out) {
    const char *t = s->p + 1;
    const char *e = Token_End(s, t);
    // Caps the issue at 60 bytes.
    if (e - t > 60) e = t + 60;  // the rest is scanned as the next value
    s->p = e;
    size_t len = (size_t)(e - t);
    // Exactly six hex digits make a colour: "#ff8000" gives the tuple 255.128.0 with 255 as the
    // fourth byte.
    bool colour = len == 6;
    for (size_t i = 0; colour && i < 6; i++) colour = Is_Hex((uint8_t)t[i]);
    if (!colour) return Set_Text_Value(out, TYPE_ISSUE, t, len);
    int b[3];
    for (int i = 0; i < 3; i++) b[i] = Hex_Value((uint8_t)t[2 * i]) * 16 + Hex_Value((uint8_t)t[2 * i + 1]);
    Set_Tuple(out, (uint8_t)b[0], (uint8_t)b[1], (uint8_t)b[2], 255);
}

// %"name" is a quoted file name: it may hold blanks and delimiters, and carets escape in it
// as in strings, so every name can be written and read back.
void Scan_File(Scanner *s, Value *out) {
    // The cursor moves onto the quote so that Scan_Quoted sees it as its opener; the type is
    // changed afterwards.
    if (Peek(s, s->p + 1) == '"') {
        s->p++;
        Scan_Quoted(s, out);
        out->type = TYPE_FILE;
        return;
    }
    const char *t = s->p + 1;
    const char *e = Token_End(s, t);
    // Unquoted names are capped at 510 bytes, and the rest is scanned as the next value.
    if (e - t > 510) e = t + 510;
    s->p = e;
    Set_Text_Value(out, TYPE_FILE, t, (size_t)(e - t));
}

// --- tags, urls, emails -----------------------------------------------------

// The first '>' at or after q, or null; remembers its answer because the scan only moves on.
static const char *Next_Gt(Scanner *s, const char *q) {
    // A cached answer holds for any q from gt_from up to the '>' it found; when none was found, no
    // later q can find one either.
    if (s->gt_from && q >= s->gt_from && (!s->gt_at || q <= s->gt_at)) return s->gt_at;
    const char *gt = q < s->end ? (const char *)memchr(q, '>', (size_t)(s->end - q)) : nullptr;
    if (gt && memchr(q, 0, (size_t)(gt - q))) gt = nullptr;  // a NUL ends the text first
    s->gt_from = q;
    s->gt_at = gt;
    return gt;
}

bool Tag_Follows(Scanner *s) {
    int c = Peek(s, s->p + 1);
    // A '<' at the end or before a blank, '=' or '>' is refused without any search.
    if (c == 0 || Is_Blank(c) || c == '=' || c == '>') return false;
    return Next_Gt(s, s->p + 1) != nullptr;
}

void Scan_Tag(Scanner *s, Value *out) {
    const char *t = s->p + 1;
    // Depends on Tag_Follows having found a '>', which the cache now returns; the tag runs up to
    // that '>', across blanks and delimiters.
    const char *gt = Next_Gt(s, t);
    s->p = gt + 1;
    Set_Text_Value(out, TYPE_TAG, t, (size_t)(gt - t));
}

bool Scan_Url_Or_Email(Scanner *s, const char *e, Value *out) {
    const char *t = s->p;
    size_t len = (size_t)(e - t);
    if (len >= 500) return false;
    int type = 0;
    for (size_t i = 0; i < len && type != TYPE_URL; i++) {
        if (t[i] == ':' && i + 2 < len && t[i + 1] == '/' && t[i + 2] == '/') type = TYPE_URL;
        else if (t[i] == '@') type = TYPE_EMAIL;
    }
    if (!type) return false;
    // The cursor moves only on success; on false it stays at the token's start.
    s->p = e;
    Set_Text_Value(out, type, t, len);
    return true;
}
