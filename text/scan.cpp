// The scanner's driver: blanks and comments, the dispatch on a value's first characters,
// blocks and parens (kept on an explicit stack so deep nesting never deepens the machine
// stack), word and path forms, and whole-text scanning with the script header.
#include "text/scan.h"

#include <climits>
#include <cstring>
#include <new>

#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "text/scan_internal.h"

// --- character classes -----------------------------------------------------

static constexpr uint8_t Class_Of(int c) {
    uint8_t k = 0;
    if (c == 9 || c == 10 || c == 13 || c == 32) k |= CC_BLANK | CC_STOP;
    if (c == 0 || c == '"' || c == '(' || c == ')' || c == '[' || c == ']' || c == '{' ||
        c == '}' || c == ';')
        k |= CC_STOP;
    if (c >= '0' && c <= '9') k |= CC_DIGIT | CC_HEX;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) k |= CC_HEX;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) k |= CC_LETTER;
    return k;
}

struct Class_Table {
    uint8_t bytes[256];
    constexpr Class_Table() : bytes() {
        for (int c = 0; c < 256; c++) bytes[c] = Class_Of(c);
    }
};

static constexpr Class_Table Classes;
const uint8_t Scan_Class[256] = {
#define ROW(b) Classes.bytes[b], Classes.bytes[b + 1], Classes.bytes[b + 2], Classes.bytes[b + 3], \
               Classes.bytes[b + 4], Classes.bytes[b + 5], Classes.bytes[b + 6], Classes.bytes[b + 7]
    ROW(0), ROW(8), ROW(16), ROW(24), ROW(32), ROW(40), ROW(48), ROW(56),
    ROW(64), ROW(72), ROW(80), ROW(88), ROW(96), ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

bool Is_Delimiter(int c) { return c != 0 && (Scan_Class[(uint8_t)c] & CC_STOP); }

const char *Skip_Blank(const char *cursor, const char *end) {
    while (cursor < end) {
        uint8_t c = (uint8_t)*cursor;
        if (Scan_Class[c] & CC_BLANK) cursor++;
        else if (c == ';') {
            const char *lf = (const char *)memchr(cursor, '\n', (size_t)(end - cursor));
            const char *stop = lf ? lf : end;
            // a NUL inside the comment ends the text there
            const char *nul = (const char *)memchr(cursor, 0, (size_t)(stop - cursor));
            cursor = nul ? nul : stop;
        } else break;
    }
    return cursor;
}

void Reserve_Private(Series *s, int64_t needed) {
    if (needed <= s->capacity) return;
    if (needed > INT32_MAX - 1) throw std::bad_alloc();
    int64_t cap = s->capacity > 0 ? s->capacity : 1;
    while (cap < needed) cap *= 2;
    if (cap > INT32_MAX - 1) cap = INT32_MAX - 1;
    // fresh collector memory of the cell kind comes zeroed, as series tails must be
    Resize_Buffer(s, cap);
}

static inline void Append_Private(Series *s, const Value *v) {
    if (s->length == s->capacity) Reserve_Private(s, (int64_t)s->length + 1);
    s->data.cells[s->length++] = *v;
}

const char *Token_End(const Scanner *s, const char *q) {
    while (q < s->end && !(Scan_Class[(uint8_t)*q] & CC_STOP)) q++;
    return q;
}

// --- word forms and paths --------------------------------------------------

static const size_t Word_Limit = 510;

static void Make_Word(Value *out, int type, const char *name, size_t len) {
    uint32_t sym;
    const char *interned = Intern_Name_Sym(name, len, &sym);
    Set_Word_Sym(out, type, interned, sym);
}

static bool Is_Integer_Part(const char *t, size_t len) {
    size_t i = (len > 0 && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i == len) return false;
    for (; i < len; i++)
        if (!Is_Digit((uint8_t)t[i])) return false;
    return true;
}

static int64_t Integer_Part(const char *t, size_t len) {
    bool neg = t[0] == '-';
    size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    uint64_t limit = neg ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX, v = 0;
    for (; i < len; i++) {
        unsigned d = (unsigned)(t[i] - '0');
        if (v > (limit - d) / 10) { v = limit; break; }
        v = v * 10 + d;
    }
    return neg ? (int64_t)(0 - v) : (int64_t)v;
}

static void Path_Part(Value *out, const char *t, size_t len) {
    if (Is_Integer_Part(t, len)) Set_Integer(out, Integer_Part(t, len));
    else if (len > 1 && t[0] == ':') Make_Word(out, TYPE_GET_WORD, t + 1, len - 1);
    else if (len > 1 && t[0] == '\'') Make_Word(out, TYPE_LIT_WORD, t + 1, len - 1);
    else Make_Word(out, TYPE_WORD, t, len);
}

// Appends the parts of name split at every '/' (empty parts dropped) to a path.
static void Append_Path_Parts(Series *path, const char *name, size_t len) {
    size_t i = 0;
    while (i < len) {
        size_t j = i;
        while (j < len && name[j] != '/') j++;
        if (j > i) {
            Value part;
            Path_Part(&part, name + i, j - i);
            Append_Value(path, &part);
        }
        i = j + 1;
    }
}

static void Make_Path(Value *out, int type, const char *name, size_t len) {
    Series *path = Make_Series(KIND_CELLS, 4);
    Append_Path_Parts(path, name, len);
    Set_Series(out, type, path, 0);
}

static void Word_From_Token(Value *out, const char *t, size_t len) {
    if (len == 1) return Make_Word(out, TYPE_WORD, t, 1);
    bool colon_end = t[len - 1] == ':';
    const char *name = t;
    size_t n = len;
    int type, path_type;
    if (t[0] == '\'') {
        name++, n--;
        type = (n > 1 && colon_end) ? TYPE_SET_WORD : TYPE_LIT_WORD;
        path_type = TYPE_LIT_PATH;
    } else if (t[0] == ':' && t[1] == ':') {
        type = colon_end ? TYPE_SET_WORD : TYPE_WORD;
        path_type = TYPE_GET_PATH;
    } else if (t[0] == ':') {
        name++, n--;
        type = (n > 1 && colon_end) ? TYPE_SET_WORD : TYPE_GET_WORD;
        path_type = TYPE_GET_PATH;
    } else if (colon_end) {
        type = TYPE_SET_WORD;
        path_type = TYPE_SET_PATH;
    } else if (t[0] == '/') {
        // refinements are never split: /a/b is the refinement a/b
        if (Is_Letter((uint8_t)t[1]) || t[1] == '_') return Make_Word(out, TYPE_REFINEMENT, t + 1, len - 1);
        return Make_Word(out, TYPE_WORD, t, len);
    } else {
        type = TYPE_WORD;
        path_type = TYPE_PATH;
    }
    if (type == TYPE_SET_WORD) n--;  // drop the final colon
    if (n > 0 && name[0] != '/' && memchr(name, '/', n)) return Make_Path(out, path_type, name, n);
    Make_Word(out, type, name, n);
}

static void Scan_Item(Scanner *s, Value *out);

// Parens of paths nested deeper than this inside one another end the path instead (the
// paren then follows as a value of its own), so hostile text cannot deepen the machine stack.
enum { PATH_PAREN_DEPTH = 64 };

// A path whose token [t, e) ends in '/' right before a '(': the parts of the token, then
// each paren with the parts after it, up to the first element that is not followed by '/'.
// A ':' straight after a closing paren makes a plain path a set-path.
static void Scan_Paren_Path(Scanner *s, const char *t, const char *e, Value *out) {
    int type = TYPE_PATH;
    if (t[0] == '\'' || t[0] == ':') {
        type = t[0] == '\'' ? TYPE_LIT_PATH : TYPE_GET_PATH;
        t++;
    }
    Series *path = Make_Series(KIND_CELLS, 4);
    Value built;
    Set_Series(&built, type, path, 0);
    Append_Path_Parts(path, t, (size_t)(e - t));
    s->p = e;
    s->path_parens++;
    for (;;) {
        Value paren;
        Scan_Item(s, &paren);
        Append_Value(path, &paren);
        int c = Peek(s, s->p);
        if (c == ':' && type == TYPE_PATH) {
            s->p++;
            built.type = TYPE_SET_PATH;
            break;
        }
        if (c != '/') break;
        const char *part = ++s->p;
        if (Peek(s, part) == '(') continue;
        const char *end = Token_End(s, part);
        size_t n = (size_t)(end - part);
        s->p = end;
        bool more = n > 0 && part[n - 1] == '/' && Peek(s, end) == '(';
        if (!more && n > 1 && part[n - 1] == ':' && type == TYPE_PATH) {
            built.type = TYPE_SET_PATH;
            n--;
        }
        Append_Path_Parts(path, part, n);
        if (!more) break;
    }
    s->path_parens--;
    *out = built;
}

// A token ending in '/' before a '(' starts a path with parens when it names something
// before the slash: a word, optionally with the prefix of a get-path or lit-path.
static bool Opens_Paren_Path(const char *t, size_t len) {
    if (len >= Word_Limit || t[0] == '/') return false;
    size_t i = (t[0] == ':' || t[0] == '\'') ? 1 : 0;
    for (; i < len; i++)
        if (t[i] != '/') return t[i] != ':' && t[i] != '\'';
    return false;
}

// The word forms of the token [s->p, e).
static void Scan_Word_Token(Scanner *s, const char *e, Value *out) {
    const char *t = s->p;
    if (e == t) {
        // only a stray '}' gets here; anything else is stepped over so the scan moves on
        if (Peek(s, t) != 0) s->p++;
        return Set_None(out);
    }
    size_t len = (size_t)(e - t);
    if (len > 1 && t[len - 1] == '/' && Peek(s, e) == '(' && Opens_Paren_Path(t, len) &&
        s->path_parens < PATH_PAREN_DEPTH)
        return Scan_Paren_Path(s, t, e, out);
    s->p = e;
    Word_From_Token(out, t, len < Word_Limit ? len : Word_Limit);
}

void Scan_Word_Forms(Scanner *s, Value *out) { Scan_Word_Token(s, Token_End(s, s->p), out); }

// --- dispatch ---------------------------------------------------------------

enum Step { STEP_VALUE, STEP_END, STEP_OPEN };

static Step Open_List(Scanner *s, Value *out, int type) {
    s->p++;
    Set_Series(out, type, Make_Series(KIND_CELLS, 8), 0);
    return STEP_OPEN;
}

static void Scan_Letter_Token(Scanner *s, Value *out) {
    const char *e = Token_End(s, s->p);
    if (!Scan_Url_Or_Email(s, e, out)) Scan_Word_Token(s, e, out);
}

// Scans one value; a '[' or '(' only opens the list, which the caller then fills.
static Step Scan_Step(Scanner *s, Value *out) {
    s->p = Skip_Blank(s->p, s->end);
    const char *p = s->p;
    int c = Peek(s, p);
    switch (c) {
    case 0: Set_Unset(out); return STEP_END;
    case '"': Scan_Quoted(s, out); return STEP_VALUE;
    case '{': Scan_Braced(s, out); return STEP_VALUE;
    case '#':
        switch (Peek(s, p + 1)) {
        case '"': Scan_Char(s, out); break;
        case '{': Scan_Binary_16(s, out); break;
        case '[':
            Scan_Constructed(s, out);
            return out->type == TYPE_UNSET ? STEP_END : STEP_VALUE;
        default: Scan_Issue(s, out);
        }
        return STEP_VALUE;
    case '[': return Open_List(s, out, TYPE_BLOCK);
    case '(': return Open_List(s, out, TYPE_PAREN);
    case ']':
    case ')': s->p++; Set_Unset(out); return STEP_END;
    case '%': Scan_File(s, out); return STEP_VALUE;
    case '<':
        if (Tag_Follows(s)) Scan_Tag(s, out);
        else Scan_Word_Forms(s, out);
        return STEP_VALUE;
    case '$':
        if (!Scan_Money(s, out)) Scan_Word_Forms(s, out);
        return STEP_VALUE;
    case '+':
    case '-':
        if (Is_Digit(Peek(s, p + 1))) Scan_Number(s, out);
        else if (Peek(s, p + 1) == '$' && Scan_Signed_Money(s, out)) {
            // negative money molds as -$5.00, so that form must read back as money
        }
        else if (Peek(s, p + 1) == '.' && Is_Digit(Peek(s, p + 2))) Scan_Decimal(s, out);
        else Scan_Word_Forms(s, out);
        return STEP_VALUE;
    case '.':
        if (Is_Digit(Peek(s, p + 1))) Scan_Decimal(s, out);
        else Scan_Word_Forms(s, out);
        return STEP_VALUE;
    case '6':
        if (Peek(s, p + 1) == '4' && Peek(s, p + 2) == '#') Scan_Binary_64(s, out);
        else Scan_Number(s, out);
        return STEP_VALUE;
    default:
        if (Is_Digit(c)) Scan_Number(s, out);
        else if (Is_Letter(c)) Scan_Letter_Token(s, out);
        else Scan_Word_Forms(s, out);
        return STEP_VALUE;
    }
}

// One value with its nested lists filled. The lists still open wait on s->open_lists,
// which the collector sees, instead of on the machine stack.
static void Scan_Item(Scanner *s, Value *out) {
    if (Scan_Step(s, out) != STEP_OPEN) return;
    if (!s->open_lists) s->open_lists = Make_Series(KIND_CELLS, 16);
    Series *stack = s->open_lists;
    int32_t base = stack->length;
    Value list = *out, item;
    for (;;) {
        switch (Scan_Step(s, &item)) {
        case STEP_VALUE: Append_Private(list.series, &item); break;
        case STEP_OPEN:
            Append_Private(stack, &list);
            list = item;
            break;
        case STEP_END:
            if (stack->length == base) {
                *out = list;
                return;
            }
            item = list;
            list = stack->data.cells[--stack->length];
            Clear_Value(&stack->data.cells[stack->length]);
            Append_Private(list.series, &item);
            break;
        }
    }
}

void Scan_Value(Value *out, const char **cursor, const char *end) {
    Scanner s = {*cursor, end, nullptr, nullptr, nullptr, 0};
    Scan_Item(&s, out);
    *cursor = s.p;
}

// --- whole texts ------------------------------------------------------------

static bool Is_Header(const Value *first, const Value *second) {
    static uint32_t tovra_sym = Symbol_Of("tovra");
    return first->type == TYPE_WORD && first->sym == tovra_sym && second->type == TYPE_BLOCK;
}

// A quick count of the values at the outer level of a big text, so its block is made
// once at about the right size instead of being doubled (and copied) twenty times over.
// Strings, comments and nested lists are stepped over; the count need not be exact.
static int64_t Estimate_Outer_Values(const char *p, const char *end) {
    int64_t count = 0;
    long depth = 0;
    bool in_token = false;
    while (p < end) {
        uint8_t c = (uint8_t)*p++;
        if (!(Scan_Class[c] & CC_STOP)) {
            if (!in_token && depth == 0) count++;
            in_token = true;
            continue;
        }
        in_token = false;
        switch (c) {
        case 0: return count;
        case ';':
            while (p < end && *p != '\n') p++;
            break;
        case '"':
            while (p < end && *p != '"') p += *p == '^' ? 2 : 1;
            p++;
            count += depth == 0;
            break;
        case '{': {
            long braces = 1;
            for (; p < end && braces > 0; p++) {
                if (*p == '^') p++;
                else if (*p == '{') braces++;
                else if (*p == '}') braces--;
            }
            count += depth == 0;
            break;
        }
        case '[':
        case '(':
            count += depth == 0;
            depth++;
            break;
        case ']':
        case ')':
            if (depth == 0) return count;
            depth--;
            break;
        }
    }
    return count;
}

void Scan_Source(Value *out, const char *text, size_t len, Value *header) {
    Collection_Pause pause;
    Scanner s = {text, text + len, nullptr, nullptr, nullptr, 0};
    int64_t guess = len < 65536 ? 8 : Estimate_Outer_Values(text, text + len);
    Series *block = Make_Series(KIND_CELLS, guess < 8 ? 8 : (guess > INT32_MAX / 2 ? INT32_MAX / 2 : guess));
    for (;;) {
        Value item;
        Scan_Item(&s, &item);
        if (item.type == TYPE_UNSET) break;
        Append_Private(block, &item);
    }
    if (block->capacity > 8 && block->capacity / 2 > block->length) {
        // the guess was high: hand the unused room back
        int64_t cap = block->length < 8 ? 8 : block->length;
        Resize_Buffer(block, cap);
    }
    block->tail_newline = 1;
    bool found = block->length >= 2 && Is_Header(Cell_At(block, 0), Cell_At(block, 1));
    if (header) {
        if (found) *header = *Cell_At(block, 1);
        else Set_None(header);
    }
    if (found) Remove_Span(block, 0, 2);
    Set_Series(out, TYPE_BLOCK, block, 0);
}
