// find, select, unique and the native replace. find works from the target's index over
// strings, binaries, blocks and parens: runs of elements in blocks, substrings and
// wildcard patterns in strings, bitsets of chars in strings and binaries.
#include "natives/types/search.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/context.h"
#include "core/series.h"
#include "eval/function.h"
#include "natives/series/series_args.h"
#include "core/compare.h"

// Argument cells of find; select reads the first SELECT_CELLS of them.
enum {
    FIND_SERIES = 0, FIND_VALUE = 1, FIND_PART = 2, FIND_RANGE = 3, FIND_ONLY = 4,
    FIND_CASE = 5, FIND_ANY = 6, FIND_WITH = 7, FIND_WILD = 8, FIND_SKIP = 9,
    FIND_SIZE = 10, FIND_MATCH = 11, FIND_TAIL = 12, FIND_LAST = 13, FIND_REVERSE = 14,
    FIND_CELLS = 15, SELECT_CELLS = 11,
};

struct Find_Options {
    bool case_sensitive;
    bool match;    // only the first position; the answer is just after the match
    bool tail;     // the answer is just after the match
    bool last;     // the last hit instead of the first
    bool reverse;  // search backward from the index
    bool wild;
    uint8_t multi, single;  // wildcard chars, 0 when unused
    int64_t limit;          // elements from the index that the search may look at
};

static inline uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? (uint8_t)(c + 32) : c; }

static bool Bytes_Match(const uint8_t *a, const uint8_t *b, int64_t n, bool case_sensitive) {
    if (case_sensitive) return memcmp(a, b, (size_t)n) == 0;
    for (int64_t i = 0; i < n; i++)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool Element_Matches(const Value *element, const Value *value, bool case_sensitive) {
    if (value->type == TYPE_DATATYPE) return element->type == value->datatype;
    if (!case_sensitive) {
        if (element->type == TYPE_CHAR && value->type == TYPE_CHAR) return Fold(element->chr) == Fold(value->chr);
        if (element->type == TYPE_STRING && value->type == TYPE_STRING && element->series && value->series) {
            int64_t n = Remaining(element);
            if (n != Remaining(value)) return false;
            return Bytes_Match(Bytes_At(element->series, (int32_t)Clamped_Index(element)),
                               Bytes_At(value->series, (int32_t)Clamped_Index(value)), n, false);
        }
    }
    return Values_Equal(element, value, false);
}

// Tests the candidate positions lo..hi in one direction; the first that passes wins.
template <typename Test>
static int64_t First_Hit(int64_t lo, int64_t hi, bool downward, Test test) {
    if (downward) {
        for (int64_t p = hi; p >= lo; p--)
            if (test(p)) return p;
    } else {
        for (int64_t p = lo; p <= hi; p++)
            if (test(p)) return p;
    }
    return -1;
}

static void Found_At(Value *out, const Value *target, int64_t position) {
    if (position < 0) {
        Set_None(out);
        return;
    }
    *out = *target;
    out->index = (int32_t)position;
}

// --- blocks and parens ------------------------------------------------------------

// A block value is looked for as a run of elements; anything else as one element.
static void Find_In_Block(Value *out, const Value *target, const Value *value, const Find_Options &opt) {
    Series *s = target->series;
    int64_t at = Clamped_Index(target);
    bool run = value->type == TYPE_BLOCK && value->series;
    int64_t n = run ? Remaining(value) : 1;
    const Value *want = run ? Cell_At(value->series, (int32_t)Clamped_Index(value)) : value;
    auto test = [&](int64_t p) {
        for (int64_t j = 0; j < n; j++)
            if (!Element_Matches(Cell_At(s, (int32_t)(p + j)), &want[j], opt.case_sensitive)) return false;
        return true;
    };
    int64_t hit;
    if (opt.reverse) {
        hit = First_Hit(0, at - n, !opt.last, test);
        Found_At(out, target, hit < 0 ? -1 : hit + (opt.tail ? n : 0));
        return;
    }
    if (opt.limit < n) {
        Set_None(out);
        return;
    }
    int64_t hi = opt.match ? at : at + opt.limit - n;
    if (!run && !opt.last && !opt.case_sensitive && value->type == TYPE_STRING && value->series) {
        // one string, first hit, any case: a string of another length or first letter is passed
        // over without the general comparison
        int64_t len = Remaining(value);
        const uint8_t *w = Bytes_At(value->series, (int32_t)Clamped_Index(value));
        for (int64_t p = at; p <= hi; p++) {
            const Value *e = Cell_At(s, (int32_t)p);
            if (e->type == TYPE_STRING && e->series) {
                if (Remaining(e) != len) continue;
                const uint8_t *b = Bytes_At(e->series, (int32_t)Clamped_Index(e));
                if (len > 0 && Fold(b[0]) != Fold(w[0])) continue;
            }
            if (Element_Matches(e, value, false)) {
                hit = p;
                Found_At(out, target, hit + (opt.tail || opt.match ? n : 0));
                return;
            }
        }
        Set_None(out);
        return;
    }
    hit = First_Hit(at, hi, opt.last, test);
    Found_At(out, target, hit < 0 ? -1 : hit + (opt.tail || opt.match ? n : 0));
}

// --- strings and binaries ---------------------------------------------------------

static void Find_Bitset(Value *out, const Value *target, const Value *bitset, const Find_Options &opt) {
    if (opt.limit <= 0 || !bitset->series) {
        Set_None(out);
        return;
    }
    const uint8_t *text = Bytes_At(target->series, 0);
    const uint8_t *bits = Bytes_At(bitset->series, 0);
    int32_t bit_bytes = bitset->series->length;
    auto test = [&](int64_t p) {
        uint8_t c = text[p];
        return (c >> 3) < bit_bytes && (bits[c >> 3] & (1 << (c & 7)));
    };
    int64_t at = Clamped_Index(target);
    // a bitset search scans every position even with /match
    int64_t hit = First_Hit(at, at + opt.limit - 1, opt.last, test);
    Found_At(out, target, hit < 0 ? -1 : hit + (opt.tail || opt.match ? 1 : 0));
}

// Matches a wildcard pattern at the start of text; gives the matched length or -1. A match that
// fails only once the text has run out sets *text_too_short: then no later start can match either
// (a later start has a part of the same text, and the pattern up to its first multi wildcard
// must match where it starts while the rest may match anywhere after).
static int64_t Wild_Match(const uint8_t *text, int64_t text_len, const uint8_t *pat, int64_t pat_len,
                          const Find_Options &opt, bool *text_too_short) {
    if (pat_len == 0) return 0;
    int64_t j = 0, t = 0, star_j = -1, star_t = 0;
    while (t < text_len) {
        uint8_t c = pat[j];
        if (opt.multi && c == opt.multi) {
            star_j = j;
            star_t = t;
            j++;
        } else if (opt.single && c == opt.single) {
            j++;
            t++;
        } else if (opt.case_sensitive ? c == text[t] : Fold(c) == Fold(text[t])) {
            j++;
            t++;
        } else if (star_j < 0) {
            return -1;
        } else {
            // the last multi wildcard absorbs one more char
            t = ++star_t;
            j = star_j + 1;
        }
        if (j >= pat_len) return t;
    }
    for (; j < pat_len; j++)
        if (!opt.multi || pat[j] != opt.multi) {
            *text_too_short = true;
            return -1;
        }
    return t;
}

// Whether a piece of pattern holding no multi wildcard matches text at its start (text has room).
static bool Piece_Matches(const uint8_t *text, const uint8_t *piece, int64_t len, const Find_Options &opt) {
    for (int64_t i = 0; i < len; i++) {
        uint8_t c = piece[i];
        if (opt.single && c == opt.single) continue;
        if (opt.case_sensitive ? c != text[i] : Fold(c) != Fold(text[i])) return false;
    }
    return true;
}

// For a pattern whose multi wildcards start at `first`: the latest position of text from which
// that part of the pattern still matches (the pieces between its wildcards each found in order,
// anywhere after), or -1 when it matches from nowhere. Found from the end: the last piece as late
// as it fits, each piece before it as late as it fits before the next.
static int64_t Latest_Rest_Start(const uint8_t *text, int64_t text_len, const uint8_t *pat, int64_t first,
                                 int64_t pat_len, const Find_Options &opt) {
    int64_t limit = text_len, k = pat_len;
    for (;;) {
        while (k > first && pat[k - 1] == opt.multi) k--;
        if (k == first) return limit;
        int64_t piece_end = k;
        while (pat[k - 1] != opt.multi) k--;
        int64_t len = piece_end - k;
        int64_t r = limit - len;
        while (r >= 0 && !Piece_Matches(text + r, pat + k, len, opt)) r--;
        if (r < 0) return -1;
        limit = r;
    }
}

static void Find_Wild(Value *out, const Value *target, const Value *value, const Find_Options &opt) {
    Series *s = target->series;
    int64_t at = Clamped_Index(target);
    const uint8_t *pat = Bytes_At(value->series, (int32_t)Clamped_Index(value));
    int64_t pat_len = Remaining(value);
    int64_t length = 0;
    // searching forward, once the text is too short at one start it is at every later one
    bool too_short = false;
    // Searching from the end with a multi wildcard: a start matches when the pattern before the
    // wildcard matches there and the rest matches from where that ends, which it does from any
    // position up to the latest one, worked out once. Starts past it are not tried, so a search
    // that fails does not go over the rest of the text again at each start.
    int64_t first_multi = -1, rest_from = s->length;
    if (opt.last && !opt.match && opt.multi) {
        const void *m = memchr(pat, opt.multi, (size_t)pat_len);
        if (m) {
            first_multi = static_cast<const uint8_t *>(m) - pat;
            rest_from = Latest_Rest_Start(Bytes_At(s, 0), s->length, pat, first_multi, pat_len, opt);
        }
    }
    auto test = [&](int64_t p) {
        if (too_short && !opt.last) return false;
        if (first_multi >= 0 && p + first_multi > rest_from) return false;
        length = Wild_Match(Bytes_At(s, (int32_t)p), s->length - p, pat, pat_len, opt, &too_short);
        return length >= 0;
    };
    int64_t hit = First_Hit(at, opt.match ? at : at + opt.limit, opt.last, test);
    Found_At(out, target, hit < 0 ? -1 : hit + (opt.tail || opt.match ? length : 0));
}

// The first position from lo to hi (inclusive) holding the byte c, or with case ignored
// either case of the letter c (given in lower case); -1 when there is none.
static int64_t Next_Byte(const uint8_t *text, int64_t lo, int64_t hi, uint8_t c, bool either_case) {
    if (lo > hi) return -1;
    if (!either_case) {
        const void *p = memchr(text + lo, c, (size_t)(hi - lo + 1));
        return p ? static_cast<const uint8_t *>(p) - text : -1;
    }
    int64_t p = lo;
#ifdef __SSE2__
    // sixteen bytes at a time: a byte is either case of the letter when it is c with the
    // case bit set
    const __m128i want = _mm_set1_epi8((char)c), bit = _mm_set1_epi8(0x20);
    for (; p + 16 <= hi + 1; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + p));
        int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(block, bit), want));
        if (mask) return p + __builtin_ctz((unsigned)mask);
    }
#endif
    for (; p <= hi; p++)
        if ((text[p] | 0x20) == c) return p;
    return -1;
}

// The first position from lo to hi where the n bytes of pat start: candidates for the first
// byte are found by a scan of the bytes, the rest compared at each.
static int64_t First_Substring(const uint8_t *text, int64_t lo, int64_t hi, const uint8_t *pat, int64_t n,
                               bool cs) {
    uint8_t first = cs ? pat[0] : Fold(pat[0]);
    bool either_case = !cs && first >= 'a' && first <= 'z';
    for (int64_t p = lo;; p++) {
        p = Next_Byte(text, p, hi, first, either_case);
        if (p < 0 || Bytes_Match(text + p + 1, pat + 1, n - 1, cs)) return p;
    }
}

// A string value is looked for as a substring, a char ignoring case unless /case, and
// any other value compared as one element with each char.
static void Find_In_String(Value *out, const Value *target, const Value *value, const Find_Options &opt) {
    Series *s = target->series;
    int64_t at = Clamped_Index(target);
    const uint8_t *text = Bytes_At(s, 0);
    bool cs = opt.case_sensitive;
    int64_t n = 1;
    int64_t hit;
    auto span = [&](int64_t n) { return opt.match ? at : at + opt.limit - n; };
    if (value->type == TYPE_STRING && value->series) {
        n = Remaining(value);
        if (opt.limit < n) {
            Set_None(out);
            return;
        }
        const uint8_t *pat = Bytes_At(value->series, (int32_t)Clamped_Index(value));
        if (n == 0) {
            hit = at;
        } else if (!opt.last) {
            hit = First_Substring(text, at, span(n), pat, n, cs);
        } else {
            uint8_t first = cs ? pat[0] : Fold(pat[0]);
            hit = First_Hit(at, span(n), opt.last, [&](int64_t p) {
                return (cs ? text[p] : Fold(text[p])) == first && Bytes_Match(text + p + 1, pat + 1, n - 1, cs);
            });
        }
    } else if (value->type == TYPE_CHAR) {
        uint8_t want = cs ? value->chr : Fold(value->chr);
        hit = opt.limit < 1 ? -1 : First_Hit(at, span(1), opt.last, [&](int64_t p) {
            return (cs ? text[p] : Fold(text[p])) == want;
        });
    } else {
        hit = opt.limit < 1 ? -1 : First_Hit(at, span(1), opt.last, [&](int64_t p) {
            Value c;
            Set_Char(&c, text[p]);
            return Element_Matches(&c, value, cs);
        });
    }
    Found_At(out, target, hit < 0 ? -1 : hit + (opt.tail || opt.match ? n : 0));
}

// Backward search in a string or binary: a string or binary value as a run of bytes,
// a char or integer as one byte code.
static void Find_Text_Reverse(Value *out, const Value *target, const Value *value, const Find_Options &opt) {
    uint8_t code;
    const uint8_t *want;
    int64_t n = 1;
    if ((value->type == TYPE_STRING || value->type == TYPE_BINARY) && value->series) {
        want = Bytes_At(value->series, (int32_t)Clamped_Index(value));
        n = Remaining(value);
    } else if (value->type == TYPE_CHAR || value->type == TYPE_INTEGER) {
        code = value->type == TYPE_CHAR ? value->chr : (uint8_t)value->integer;
        want = &code;
    } else {
        Set_None(out);
        return;
    }
    const uint8_t *text = Bytes_At(target->series, 0);
    int64_t hit = First_Hit(0, Clamped_Index(target) - n, !opt.last,
                            [&](int64_t p) { return Bytes_Match(text + p, want, n, opt.case_sensitive); });
    Found_At(out, target, hit < 0 ? -1 : hit + (opt.tail ? n : 0));
}

// --- find ---------------------------------------------------------------------------

static void Read_Find_Options(Find_Options *opt, const Value *args, int count) {
    const Value *target = &args[FIND_SERIES];
    opt->case_sensitive = Ref_Set(args, count, FIND_CASE);
    opt->match = Ref_Set(args, count, FIND_MATCH);
    opt->tail = Ref_Set(args, count, FIND_TAIL);
    opt->last = Ref_Set(args, count, FIND_LAST);
    opt->reverse = Ref_Set(args, count, FIND_REVERSE);
    opt->wild = false;
    opt->multi = opt->single = 0;
    if (Ref_Set(args, count, FIND_ANY)) {
        opt->wild = true;
        opt->multi = '*';
        opt->single = '?';
    }
    if (Ref_Set(args, count, FIND_WITH)) {
        const Value *wild = Ref_Arg(args, count, FIND_WILD);
        opt->wild = true;
        opt->multi = '*';
        opt->single = '?';
        if (wild && wild->type == TYPE_STRING && wild->series && Remaining(wild) > 0) {
            const uint8_t *w = Bytes_At(wild->series, (int32_t)Clamped_Index(wild));
            opt->multi = w[0];
            opt->single = Remaining(wild) > 1 ? w[1] : 0;
        } else if (wild && wild->type == TYPE_CHAR) {
            opt->multi = wild->chr;
            opt->single = 0;
        }
    }
    int64_t rest = Remaining(target);
    opt->limit = rest;
    if (Ref_Set(args, count, FIND_PART)) {
        int64_t limit = Part_Count(target, Ref_Arg(args, count, FIND_RANGE), rest);
        if (limit < opt->limit) opt->limit = limit;
    }
    if (opt->reverse) opt->match = opt->wild = false;
}

void N_find(Value *out, Value *args, int count) {
    const Value *target = &args[FIND_SERIES];
    const Value *value = &args[FIND_VALUE];
    int t = target->type;
    if ((t != TYPE_STRING && t != TYPE_BINARY && t != TYPE_BLOCK && t != TYPE_PAREN) || !target->series) {
        Set_None(out);
        return;
    }
    Find_Options opt;
    Read_Find_Options(&opt, args, count);
    if (t == TYPE_BLOCK || t == TYPE_PAREN) Find_In_Block(out, target, value, opt);
    else if (opt.reverse) Find_Text_Reverse(out, target, value, opt);
    else if (value->type == TYPE_BITSET) Find_Bitset(out, target, value, opt);
    else if (t == TYPE_BINARY) Set_None(out);
    else if (opt.wild && value->type == TYPE_STRING && value->series) Find_Wild(out, target, value, opt);
    else Find_In_String(out, target, value, opt);
}

// --- select, unique, replace -----------------------------------------------------------

void N_select(Value *out, Value *args, int count) {
    const Value *target = &args[FIND_SERIES];
    const Value *value = &args[FIND_VALUE];
    if (target->type == TYPE_OBJECT) {
        Value *found = target->context && value->type == TYPE_WORD ? Find_Word(target->context, Word_Name(value)) : nullptr;
        if (found) *out = *found;
        else Set_None(out);
        return;
    }
    if ((target->type != TYPE_STRING && target->type != TYPE_BLOCK && target->type != TYPE_PAREN) || !target->series) {
        Set_None(out);
        return;
    }
    Value cells[FIND_CELLS];
    for (int i = 0; i < FIND_CELLS; i++) {
        if (i < count && i < SELECT_CELLS) cells[i] = args[i];
        else Set_None(&cells[i]);
    }
    Set_Logic(&cells[FIND_TAIL], 1);
    Value found;
    N_find(&found, cells, FIND_CELLS);
    if (found.type == TYPE_NONE || found.index >= found.series->length) {
        Set_None(out);
        return;
    }
    if (target->type == TYPE_STRING) Set_Char(out, *Bytes_At(found.series, found.index));
    else *out = *Cell_At(found.series, found.index);
}

void N_unique(Value *out, Value *args, int) {
    const Value *set = &args[0];
    if (set->type != TYPE_BLOCK || !set->series) {
        *out = *set;
        return;
    }
    Value result;
    Set_Block(&result);
    Series *from = set->series;
    Series *into = result.series;
    for (int32_t i = (int32_t)Clamped_Index(set); i < from->length; i++) {
        const Value *item = Cell_At(from, i);
        bool seen = false;
        for (int32_t j = 0; j < into->length && !seen; j++) seen = Values_Equal(Cell_At(into, j), item, false);
        if (!seen) Append_Value(into, item);
    }
    *out = result;
}

// The native replace: walks a block from its head, putting the replacement for each
// element equal to search that has at least two elements after it, and skipping those.
void N_replace(Value *out, Value *args, int) {
    const Value *target = &args[0];
    if (target->type != TYPE_BLOCK || !target->series) {
        *out = *target;
        return;
    }
    Value result;
    Set_Block(&result);
    Series *from = target->series;
    for (int32_t p = 0; p < from->length;) {
        if (p + 2 < from->length && Values_Equal(Cell_At(from, p), &args[1], false)) {
            Append_Value(result.series, &args[2]);
            p += 3;
        } else {
            Append_Value(result.series, Cell_At(from, p));
            p += 1;
        }
    }
    *out = result;
}
