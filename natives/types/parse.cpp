// The parse dialect: a recursive-descent matcher that runs a block of rules over a string,
// binary or block, with ordered alternatives that backtrack to their start, repeats,
// to/thru scanning, captures into words, position marks (set-word to take, get-word to go
// back) and paren actions. parse/all with a char or string as rules splits the input at
// that delimiter instead.
#include <cstring>

#include "core/context.h"
#include "core/intern.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "core/bitset.h"
#include "core/compare.h"

enum { PARSE_INPUT = 0, PARSE_RULES, PARSE_ALL, PARSE_CASE };

// The input being matched. Positions count from the input value's index; the tail is
// read afresh each time because actions may change the series under the matcher.
struct Parse_Input {
    Value input;
    Series *series;
    int32_t base;
    bool block;           // cells (block or paren) rather than bytes
    bool case_sensitive;
    bool all;             // no whitespace skipping
};

// Rule elements nested deeper than this (through sub-rules, into, repeats and prefix
// keywords) raise stack-overflow, well before the machine stack itself would run out.
enum { PARSE_DEPTH_LIMIT = 100000 };
static int Parse_Depth = 0;

struct Depth_Guard {
    Depth_Guard() {
        Check_Stack();
        if (++Parse_Depth > PARSE_DEPTH_LIMIT) {
            Parse_Depth--;
            Throw_Stack_Overflow();
        }
    }
    ~Depth_Guard() { Parse_Depth--; }
};

// An action ended with break, return or exit: the parse is abandoned so the exit can go on.
struct Parse_Stopped {};

// --- keywords ------------------------------------------------------------------------

enum Keyword {
    KW_NOT_KEYWORD = 0, KW_END, KW_NONE, KW_SKIP, KW_SOME, KW_ANY, KW_OPT, KW_TO, KW_THRU,
    KW_COPY, KW_SET, KW_NOT, KW_AND, KW_INTO, KW_BAR, KW_COUNT
};

static const char *Keyword_Names[KW_COUNT];

// Keywords are matched by exact spelling, so interned pointers compare directly. A small
// open-addressed table keyed by the pointer finds a word's keyword in one or two probes;
// every rule element that is a word asks.
enum { KEYWORD_SLOTS = 64 };
struct Keyword_Slot {
    const char *name;
    Keyword keyword;
};
static Keyword_Slot Keyword_Table[KEYWORD_SLOTS];

static inline unsigned Keyword_Hash(const char *name) {
    uintptr_t p = (uintptr_t)name;
    return (unsigned)((p >> 3) ^ (p >> 9)) & (KEYWORD_SLOTS - 1);
}

static void Intern_Keywords() {
    static const char *const texts[KW_COUNT] = {
        nullptr, "end", "none", "skip", "some", "any", "opt", "to", "thru", "copy", "set", "not", "and", "into", "|"};
    if (Keyword_Names[KW_END]) return;
    for (int k = 1; k < KW_COUNT; k++) {
        const char *name = Intern_Name(texts[k]);
        Keyword_Names[k] = name;
        unsigned h = Keyword_Hash(name);
        while (Keyword_Table[h].name) h = (h + 1) & (KEYWORD_SLOTS - 1);
        Keyword_Table[h] = {name, (Keyword)k};
    }
}

static inline Keyword Keyword_Of(const Value *v) {
    if (v->type != TYPE_WORD) return KW_NOT_KEYWORD;
    const char *name = Word_Name(v);
    for (unsigned h = Keyword_Hash(name);; h = (h + 1) & (KEYWORD_SLOTS - 1)) {
        if (Keyword_Table[h].name == name) return Keyword_Table[h].keyword;
        if (!Keyword_Table[h].name) return KW_NOT_KEYWORD;
    }
}

// --- input helpers -------------------------------------------------------------------

static inline int32_t Tail(const Parse_Input *in) {
    int32_t t = in->series->length - in->base;
    return t < 0 ? 0 : t;
}

static inline uint8_t Byte_At(const Parse_Input *in, int32_t pos) { return in->series->data.bytes[in->base + pos]; }

static inline uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? (uint8_t)(c + 32) : c; }

static inline bool Is_Parse_Space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

static inline void Skip_Space(const Parse_Input *in, int32_t *ip) {
    if (in->all || in->block) return;
    int32_t tail = Tail(in);
    while (*ip < tail && Is_Parse_Space(Byte_At(in, *ip))) (*ip)++;
}

static void Init_Input(Parse_Input *in, const Value *input, bool case_sensitive, bool all) {
    in->input = *input;
    in->series = input->series;
    in->base = Value_Index_Clamped(input);
    in->block = Is_Block_Type(input->type);
    in->case_sensitive = case_sensitive;
    in->all = all;
}

static bool Bytes_Equal_At(const uint8_t *a, const uint8_t *b, int32_t n, bool case_sensitive) {
    if (case_sensitive) return memcmp(a, b, (size_t)n) == 0;
    for (int32_t i = 0; i < n; i++)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// --- literal values ------------------------------------------------------------------

static bool Match_In_Block(const Parse_Input *in, const Value *e, const Value *v) {
    if (v->type == TYPE_DATATYPE) return v->datatype == TYPE_NONE || e->type == v->datatype;
    if (Is_Word_Type(e->type) && Is_Word_Type(v->type)) return e->sym == v->sym;
    if (!in->case_sensitive) {
        if (e->type == TYPE_CHAR && v->type == TYPE_CHAR) return Fold(e->chr) == Fold(v->chr);
        if (e->type == TYPE_STRING && v->type == TYPE_STRING && e->series && v->series) {
            int32_t n = Value_Remaining(e);
            return n == Value_Remaining(v) &&
                   Bytes_Equal_At(Bytes_At(e->series, Value_Index_Clamped(e)),
                                  Bytes_At(v->series, Value_Index_Clamped(v)), n, false);
        }
    }
    return Values_Equal(e, v, false);
}

// Matches one literal value at the input position and moves past what it matched.
static bool Parse_Match_Value(const Parse_Input *in, int32_t *ip, const Value *v) {
    int32_t tail = Tail(in);
    if (*ip >= tail) return false;
    if (in->block) {
        if (!Match_In_Block(in, Cell_At(in->series, in->base + *ip), v)) return false;
        (*ip)++;
        return true;
    }
    uint8_t c = Byte_At(in, *ip);
    switch (v->type) {
    case TYPE_CHAR:
        if (in->case_sensitive ? c != v->chr : Fold(c) != Fold(v->chr)) return false;
        (*ip)++;
        return true;
    case TYPE_BITSET:
        if (!Bitset_Has(v->series, c)) return false;
        (*ip)++;
        return true;
    case TYPE_STRING: {
        if (!v->series) return false;
        int32_t n = Value_Remaining(v);
        if (n > tail - *ip) return false;
        if (!Bytes_Equal_At(&in->series->data.bytes[in->base + *ip], Bytes_At(v->series, Value_Index_Clamped(v)), n,
                            in->case_sensitive))
            return false;
        *ip += n;
        return true;
    }
    case TYPE_DATATYPE:
        if (v->datatype != TYPE_CHAR && v->datatype != TYPE_INTEGER && v->datatype != TYPE_NONE) return false;
        (*ip)++;
        return true;
    default:
        return false;
    }
}

// --- the matcher ---------------------------------------------------------------------

static bool Parse_Rules(const Parse_Input *in, Series *rules, int32_t *ip);
static bool Parse_Element(const Parse_Input *in, Series *rules, int32_t *rp, int32_t *ip);

static inline bool Is_Bar(const Value *v) { return v->type == TYPE_WORD && Word_Name(v) == Keyword_Names[KW_BAR]; }

// The rule position just past the rule that starts at at: counts and prefix keywords
// (copy and set with their word) belong to the rule that follows them.
static int32_t Skip_Rule(Series *rules, int32_t at) {
    while (at < rules->length) {
        const Value *e = Cell_At(rules, at);
        Keyword k = Keyword_Of(e);
        if (e->type == TYPE_INTEGER) at++;
        else if (k == KW_COPY || k == KW_SET) at += 2;
        else if (k == KW_TO || k == KW_THRU || k == KW_INTO || k == KW_SOME || k == KW_ANY || k == KW_OPT ||
                 k == KW_NOT || k == KW_AND)
            at++;
        else return at + 1;
    }
    return rules->length;
}


// n in a row of the element at *rp, which may itself be a count.
static bool Parse_Count(const Parse_Input *in, Series *rules, int64_t n, int32_t *rp, int32_t *ip) {
    if (n < 1) return true;
    int32_t at = *rp, r = at;
    for (int64_t k = 0; k < n; k++) {
        Skip_Space(in, ip);
        r = at;
        if (!Parse_Element(in, rules, &r, ip)) return false;
    }
    *rp = r;
    return true;
}

// some, any and opt.
static bool Parse_Repeat(const Parse_Input *in, Series *rules, Keyword kw, int32_t *rp, int32_t *ip) {
    int32_t at = *rp, last_rp = at, good = *ip;
    int64_t count = 0;
    for (;;) {
        Skip_Space(in, ip);
        int32_t r = at, before = *ip;
        bool hit;
        if (at < rules->length && Cell_At(rules, at)->type == TYPE_BLOCK) {
            // a block of rules, run as Parse_Element would run it (read afresh each round: an
            // action may have changed the rules)
            Depth_Guard guard;
            Series *sub = Cell_At(rules, at)->series;
            hit = Parse_Rules(in, sub, ip);
            r = at + 1;
        } else {
            hit = Parse_Element(in, rules, &r, ip);
        }
        if (!hit) {
            *ip = good;
            break;
        }
        count++;
        last_rp = r;
        good = *ip;
        if (kw == KW_OPT || *ip == before) break;
    }
    *rp = count > 0 ? last_rp : Skip_Rule(rules, at);
    return kw != KW_SOME || count > 0;
}

// The literal a to/thru rule looks for when it can be found by a plain scan of the bytes:
// a char, string or bitset, written directly or held by a word. Null otherwise.
static const Value *Scan_Target(const Parse_Input *in, const Value *rule) {
    if (in->block) return nullptr;
    const Value *v = rule;
    if (rule->type == TYPE_WORD) {
        if (Keyword_Of(rule) != KW_NOT_KEYWORD) return nullptr;
        v = Lookup_Word(rule);
        if (!v) return nullptr;
    }
    if ((v->type == TYPE_CHAR) || ((v->type == TYPE_STRING || v->type == TYPE_BITSET) && v->series)) return v;
    return nullptr;
}

// Finds the first position from *ip where the literal matches; false when there is none.
static bool Scan_For(const Parse_Input *in, const Value *v, int32_t *ip, int32_t *len) {
    int32_t tail = Tail(in), from = *ip;
    const uint8_t *p = in->series->data.bytes + in->base;
    bool cs = in->case_sensitive;
    if (v->type == TYPE_BITSET) {
        for (int32_t i = from; i < tail; i++)
            if (Bitset_Has(v->series, p[i])) return *ip = i, *len = 1, true;
        return false;
    }
    const uint8_t *needle = v->type == TYPE_CHAR ? &v->chr : Bytes_At(v->series, Value_Index_Clamped(v));
    int32_t n = v->type == TYPE_CHAR ? 1 : Value_Remaining(v);
    *len = n;
    if (n == 0) return from < tail;  // like every literal, an empty string fails at the tail
    uint8_t first = needle[0];
    if (cs || Fold(first) < 'a' || Fold(first) > 'z') {
        // the first byte matches where the scan stops (also when folded: it is no letter)
        for (int32_t i = from; i + n <= tail; i++) {
            const uint8_t *hit = (const uint8_t *)memchr(p + i, first, (size_t)(tail - n + 1 - i));
            if (!hit) return false;
            i = (int32_t)(hit - p);
            if (n == 1 || Bytes_Equal_At(p + i + 1, needle + 1, n - 1, cs)) return *ip = i, true;
        }
        return false;
    }
    first = Fold(first);
    for (int32_t i = from; i + n <= tail; i++)
        if (Fold(p[i]) == first && Bytes_Equal_At(p + i + 1, needle + 1, n - 1, false)) return *ip = i, true;
    return false;
}

static bool Parse_To(const Parse_Input *in, Series *rules, bool thru, int32_t *rp, int32_t *ip) {
    int32_t at = *rp;
    if (at >= rules->length) return false;
    Value rule = *Cell_At(rules, at);
    if (Keyword_Of(&rule) == KW_END) {
        *ip = Tail(in);
        *rp = at + 1;
        return true;
    }
    if (const Value *v = Scan_Target(in, &rule)) {
        Value target = *v;
        int32_t len;
        if (!Scan_For(in, &target, ip, &len)) return false;
        if (thru) *ip += len;
        *rp = at + 1;
        return true;
    }
    for (int32_t p = *ip; p <= Tail(in); p++) {
        int32_t r = at, q = p;
        if (Parse_Element(in, rules, &r, &q)) {
            *ip = thru ? q : p;
            *rp = r;
            return true;
        }
    }
    return false;
}

// The part of the input from start to end as a new value of the input's datatype.
static void Copy_Span(Value *out, const Parse_Input *in, int32_t start, int32_t end) {
    int32_t tail = Tail(in);
    if (end > tail) end = tail;
    if (end <= start) {
        Set_None(out);
        return;
    }
    if (in->block) {
        Set_Block(out);
        Series *s = out->series;
        Ensure_Capacity(s, end - start);
        memcpy(s->data.cells, Cell_At(in->series, in->base + start), sizeof(Value) * (size_t)(end - start));
        s->length = end - start;
    } else if (in->input.type == TYPE_BINARY) {
        Set_Binary(out, &in->series->data.bytes[in->base + start], (size_t)(end - start));
    } else {
        // the bytes go straight into the new series, made at their size
        int32_t n = end - start;
        Series *s = Make_Series(KIND_TEXT, n);
        memcpy(s->data.bytes, &in->series->data.bytes[in->base + start], (size_t)n);
        s->length = n;
        s->data.bytes[n] = 0;
        Set_Series(out, TYPE_STRING, s, 0);
    }
}

// copy word rule, set word rule.
static bool Parse_Capture(const Parse_Input *in, Series *rules, bool is_set, int32_t *rp, int32_t *ip) {
    if (is_set && !in->block) Throw_Error("invalid-arg", "set");
    int32_t at = *rp;
    if (at >= rules->length) return false;
    Value word = *Cell_At(rules, at);
    if (word.type < TYPE_WORD || word.type > TYPE_LIT_WORD) return false;
    *rp = at + 1;
    int32_t start = *ip;
    if (!Parse_Element(in, rules, rp, ip)) return false;
    Value got;
    if (!is_set) Copy_Span(&got, in, start, *ip);
    else if (start < Tail(in)) got = *Cell_At(in->series, in->base + start);
    else Set_None(&got);
    Set_Word_Value(&word, &got);
    return true;
}

// not rule, and rule: look ahead without moving the input.
static bool Parse_Look(const Parse_Input *in, Series *rules, bool is_not, int32_t *rp, int32_t *ip) {
    int32_t at = *rp, r = at, start = *ip;
    bool hit = Parse_Element(in, rules, &r, ip);
    *ip = start;
    if (hit == is_not) return false;
    *rp = hit ? r : Skip_Rule(rules, at);
    return true;
}

static bool Parse_Into(const Parse_Input *in, Series *rules, int32_t *rp, int32_t *ip) {
    int32_t at = *rp;
    if (at >= rules->length) return false;
    Value sub = *Cell_At(rules, at);
    if (sub.type != TYPE_BLOCK || !in->block || *ip >= Tail(in)) return false;
    Value e = *Cell_At(in->series, in->base + *ip);
    if ((e.type != TYPE_STRING && e.type != TYPE_BINARY && e.type != TYPE_BLOCK && e.type != TYPE_PAREN) ||
        !e.series)
        return false;
    Parse_Input inner;
    Init_Input(&inner, &e, in->case_sensitive, in->all);
    int32_t j = 0;
    if (!Parse_Rules(&inner, sub.series, &j) || j < Tail(&inner)) return false;
    *rp = at + 1;
    (*ip)++;
    return true;
}

// A word that is no keyword stands for its value: a block is a sub-rule, a few datatypes
// are literals, and anything else leaves the word to be matched as itself.
static bool Parse_Variable(const Parse_Input *in, const Value *word, int32_t *ip) {
    const Value *cell = Lookup_Word(word);
    if (cell) {
        Value v = *cell;
        switch (v.type) {
        case TYPE_BLOCK: return Parse_Rules(in, v.series, ip);
        case TYPE_CHAR:
        case TYPE_STRING:
        case TYPE_BITSET:
        case TYPE_WORD:
        case TYPE_LIT_WORD:
        case TYPE_DATATYPE: return Parse_Match_Value(in, ip, &v);
        default: break;
        }
    }
    return Parse_Match_Value(in, ip, word);
}

static bool Parse_Word(const Parse_Input *in, Series *rules, const Value *rule, int32_t *rp, int32_t *ip) {
    Keyword kw = Keyword_Of(rule);
    switch (kw) {
    case KW_END: return *ip >= Tail(in);
    case KW_NONE: return true;
    case KW_SKIP:
        if (*ip >= Tail(in)) return false;
        (*ip)++;
        return true;
    case KW_SOME:
    case KW_ANY:
    case KW_OPT: return Parse_Repeat(in, rules, kw, rp, ip);
    case KW_TO:
    case KW_THRU: return Parse_To(in, rules, kw == KW_THRU, rp, ip);
    case KW_COPY:
    case KW_SET: return Parse_Capture(in, rules, kw == KW_SET, rp, ip);
    case KW_NOT:
    case KW_AND: return Parse_Look(in, rules, kw == KW_NOT, rp, ip);
    case KW_INTO: return Parse_Into(in, rules, rp, ip);
    default: return Parse_Variable(in, rule, ip);
    }
}

static void Run_Action(const Value *paren) {
    Value result;
    Do_Block(&result, paren);
    if (Unwind_Flag != UNWIND_NONE) throw Parse_Stopped();
}

// :mark moves the input to the position a set-word stored in mark. Anything but a position
// in the input series, or one before where the parse began, is refused rather than followed.
static void Parse_Goto_Mark(const Parse_Input *in, const Value *word, int32_t *ip) {
    const Value *cell = Lookup_Word(word);
    bool same_series = cell && Has_Series(cell->type) && cell->series == in->series &&
                       Is_Block_Type(cell->type) == in->block;
    if (!same_series || cell->index < in->base) Throw_Error("invalid-arg", Word_Name(word));
    int32_t pos = cell->index - in->base, tail = Tail(in);
    // the series may have been shortened since the mark was made
    *ip = pos < tail ? pos : tail;
}

static bool Parse_Copy(const Parse_Input *in, Series *rules, int32_t *rp, int32_t *ip);

// The elements that nest (blocks, words naming rules, repeats, captures, look-aheads, counts):
// Parse_Element below with the depth guard every nesting passes through.
__attribute__((noinline)) static bool Parse_Nested(const Parse_Input *in, Series *rules, int32_t *rp, int32_t *ip) {
    Depth_Guard guard;
    int32_t r0 = *rp, i0 = *ip;
    if (r0 >= rules->length) return false;
    Value rule = *Cell_At(rules, r0);
    *rp = r0 + 1;
    bool ok;
    switch (rule.type) {
    case TYPE_INTEGER: ok = Parse_Count(in, rules, rule.integer, rp, ip); break;
    case TYPE_BLOCK: ok = Parse_Rules(in, rule.series, ip); break;
    case TYPE_PAREN: Run_Action(&rule); ok = true; break;
    case TYPE_SET_WORD: {
        Value here = in->input;
        here.index = in->base + *ip;
        Set_Word_Value(&rule, &here);
        ok = true;
        break;
    }
    case TYPE_GET_WORD:
        Parse_Goto_Mark(in, &rule, ip);
        ok = true;
        break;
    case TYPE_DATATYPE:
        if (*ip >= Tail(in)) ok = false;
        else if (in->block) ok = Parse_Match_Value(in, ip, &rule);
        else ok = true, (*ip)++;
        break;
    case TYPE_WORD: ok = Parse_Word(in, rules, &rule, rp, ip); break;
    default: ok = Parse_Match_Value(in, ip, &rule); break;
    }
    if (!ok) {
        *rp = r0;
        *ip = i0;
    }
    return ok;
}

// Matches the one rule element at *rp (with its keywords and counts). On success both
// cursors have moved past what matched; on failure both are where they were. Actions, skip and
// to or thru a literal, which never nest, are matched here; the rest in Parse_Nested.
static inline __attribute__((always_inline)) bool Match_Element(const Parse_Input *in, Series *rules, int32_t *rp,
                                                                int32_t *ip) {
    int32_t r0 = *rp;
    if (r0 >= rules->length) return false;
    const Value *e = Cell_At(rules, r0);
    if (e->type == TYPE_PAREN) {
        Value action = *e;  // the action may change the rules block
        *rp = r0 + 1;
        Run_Action(&action);
        return true;
    }
    if (e->type == TYPE_WORD) {
        Keyword kw = Keyword_Of(e);
        if (kw == KW_SKIP) {
            if (*ip >= Tail(in)) return false;
            (*ip)++;
            *rp = r0 + 1;
            return true;
        }
        if ((kw == KW_TO || kw == KW_THRU) && r0 + 1 < rules->length && !in->block) {
            const Value *target = Cell_At(rules, r0 + 1);
            int one = target->type == TYPE_CHAR ? target->chr
                      : target->type == TYPE_STRING && target->series && Value_Remaining(target) == 1
                          ? *Bytes_At(target->series, Value_Index_Clamped(target))
                          : -1;
            if (one >= 0 && (in->case_sensitive || Fold((uint8_t)one) < 'a' || Fold((uint8_t)one) > 'z')) {
                // one byte that has no other case: the first one from here is the place
                int32_t from = *ip, tail = Tail(in);
                if (from >= tail) return false;
                const uint8_t *p = in->series->data.bytes + in->base;
                const uint8_t *hit = (const uint8_t *)memchr(p + from, one, (size_t)(tail - from));
                if (!hit) return false;
                *ip = (int32_t)(hit - p) + (kw == KW_THRU ? 1 : 0);
                *rp = r0 + 2;
                return true;
            }
            if (target->type == TYPE_CHAR || (target->type == TYPE_STRING && target->series)) {
                int32_t at = *ip, len;
                if (!Scan_For(in, target, &at, &len)) return false;
                *ip = kw == KW_THRU ? at + len : at;
                *rp = r0 + 2;
                return true;
            }
        }
        if (kw == KW_COPY) return Parse_Copy(in, rules, rp, ip);
    }
    return Parse_Nested(in, rules, rp, ip);
}

static bool Parse_Element(const Parse_Input *in, Series *rules, int32_t *rp, int32_t *ip) {
    return Match_Element(in, rules, rp, ip);
}

// copy word rule, as Parse_Capture matches it, with the rule matched here.
__attribute__((noinline)) static bool Parse_Copy(const Parse_Input *in, Series *rules, int32_t *rp, int32_t *ip) {
    Depth_Guard guard;
    int32_t r0 = *rp, i0 = *ip, at = r0 + 1;
    if (at >= rules->length) return false;
    Value word = *Cell_At(rules, at);
    if (word.type < TYPE_WORD || word.type > TYPE_LIT_WORD) return false;
    *rp = at + 1;
    if (!Match_Element(in, rules, rp, ip)) {
        *rp = r0;
        *ip = i0;
        return false;
    }
    Value got;
    Copy_Span(&got, in, i0, *ip);
    Set_Word_Value(&word, &got);
    return true;
}

// Runs the alternatives of one rules block from its head; the first that completes wins.
static bool Parse_Rules(const Parse_Input *in, Series *rules, int32_t *ip) {
    int32_t start = 0, saved = *ip;
    for (;;) {
        int32_t rp = start;
        bool ok = true;
        while (rp < rules->length && !Is_Bar(Cell_At(rules, rp))) {
            Skip_Space(in, ip);
            if (!Match_Element(in, rules, &rp, ip)) {
                ok = false;
                break;
            }
        }
        if (ok) return true;
        *ip = saved;
        int32_t bar = start;
        while (bar < rules->length && !Is_Bar(Cell_At(rules, bar))) bar++;
        if (bar >= rules->length) return false;
        start = bar + 1;
    }
}

// --- split mode and the native ----------------------------------------------------------

static void Split_Input(Value *out, const Value *input, const uint8_t *delim, int32_t dn) {
    Set_Block(out);
    if (dn == 0) {
        Append_Value(out->series, input);
        return;
    }
    int32_t n = Value_Remaining(input), start = 0;
    Value piece;
    for (int32_t k = 0; k + dn <= n;) {
        const uint8_t *p = Bytes_At(input->series, Value_Index_Clamped(input));
        const uint8_t *hit = (const uint8_t *)memchr(p + k, delim[0], (size_t)(n - dn + 1 - k));
        if (!hit) break;
        k = (int32_t)(hit - p);
        if (memcmp(p + k, delim, (size_t)dn) != 0) {
            k++;
            continue;
        }
        Set_String_Len(&piece, (const char *)p + start, (size_t)(k - start));
        Append_Value(out->series, &piece);
        k += dn;
        start = k;
    }
    const uint8_t *p = Bytes_At(input->series, Value_Index_Clamped(input));
    Set_String_Len(&piece, (const char *)p + start, (size_t)(n - start));
    Append_Value(out->series, &piece);
}

static bool Split_Delimiter(const Value *rules, const uint8_t **delim, int32_t *dn) {
    if (rules->type == TYPE_CHAR) {
        *delim = &rules->chr;
        *dn = 1;
        return true;
    }
    if ((rules->type == TYPE_STRING || rules->type == TYPE_BINARY) && rules->series) {
        *delim = Bytes_At(rules->series, Value_Index_Clamped(rules));
        *dn = Value_Remaining(rules);
        return true;
    }
    return false;
}

void N_parse(Value *out, Value *args, int count) {
    const Value *input = &args[PARSE_INPUT], *rules = &args[PARSE_RULES];
    bool all = count > PARSE_ALL && Value_Is_True(&args[PARSE_ALL]);
    bool case_sensitive = count > PARSE_CASE && Value_Is_True(&args[PARSE_CASE]);
    Set_Logic(out, false);
    if ((input->type != TYPE_STRING && input->type != TYPE_BINARY && input->type != TYPE_BLOCK) || !input->series)
        return;
    const uint8_t *delim;
    int32_t dn;
    if (all && Split_Delimiter(rules, &delim, &dn)) {
        if (input->type != TYPE_BLOCK) Split_Input(out, input, delim, dn);
        return;
    }
    if (rules->type != TYPE_BLOCK || !rules->series) return;
    Intern_Keywords();
    Parse_Input in;
    Init_Input(&in, input, case_sensitive, all);
    int32_t ip = 0;
    try {
        bool ok = Parse_Rules(&in, rules->series, &ip);
        Set_Logic(out, ok && ip >= Tail(&in));
    } catch (Parse_Stopped &) {
        Set_None(out);
    }
}
