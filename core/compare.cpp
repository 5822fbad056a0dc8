// Equality and ordering of values: Values_Equal and Compare_Values, the two routines behind
// every comparison, sort and search. Nothing here raises an error: values that cannot be
// compared are unequal and order as 0.
#include "core/compare.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "core/memory.h"

#include "core/series.h"

// --- helpers ----------------------------------------------------------------

static bool Same_Spelling(const char *a, const char *b) {
    if (!a || !b) return a == b;
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
        if (!x) return true;
    }
}

static int Compare_Spelling(const char *a, const char *b) {
    if (!a) a = "";
    if (!b) b = "";
    for (;; a++, b++) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

template <typename T>
static int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A comparison with a not-a-number on either side orders as 0.
static int Order_Doubles(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return 0;
    return Order(a, b);
}

// A date as one instant in seconds, zone removed; wide enough never to overflow.
static __int128 Date_Instant(const Value *d) {
    Date_Parts p = Date_Of(d);
    return (__int128)p.day * 86400 + p.secs - (__int128)p.zone * 60;
}

static __int128 Time_Nanos(const Value *t) {
    return (__int128)t->seconds * 1000000000 + t->nanos;
}

static int32_t Remaining_Of(const Value *v) { return v->series ? Value_Remaining(v) : 0; }

static bool Bytes_Equal(const Value *a, const Value *b) {
    int32_t n = Remaining_Of(a);
    if (n != Remaining_Of(b)) return false;
    if (n == 0) return true;
    return memcmp(Bytes_At(a->series, Value_Index_Clamped(a)), Bytes_At(b->series, Value_Index_Clamped(b)), n) == 0;
}

// Blocks are compared with an explicit path of the block pairs being walked, so nesting of
// any depth compares in full without deep machine recursion. A pair met again while it is
// still on the path is a cycle: it is equal there only when both sides are the same position
// of the same series. Nothing in a comparison evaluates, so one path serves every call.
struct Block_Pair {
    Series *as, *bs;
    int32_t ai, bi;  // start positions
    int32_t n, i;    // cells to compare, cells compared so far
    bool operator==(const Block_Pair &o) const { return as == o.as && bs == o.bs && ai == o.ai && bi == o.bi; }
};
struct Block_Pair_Hash {
    size_t operator()(const Block_Pair &p) const {
        size_t h = std::hash<const void *>()(p.as) * 31 + std::hash<const void *>()(p.bs);
        return h * 31 + (size_t)(uint32_t)p.ai * 7 + (size_t)(uint32_t)p.bi;
    }
};
static std::vector<Block_Pair, gc_allocator<Block_Pair>> Equal_Path;
// Pairs on a deep path, looked up by hash; a short path is searched directly.
static std::unordered_set<Block_Pair, Block_Pair_Hash, std::equal_to<Block_Pair>, gc_allocator<Block_Pair>> Deep_Pairs;
enum { SHORT_PATH = 32 };

static bool On_Path(const Block_Pair &p) {
    if (Equal_Path.size() <= SHORT_PATH) {
        for (const Block_Pair &q : Equal_Path)
            if (q == p) return true;
        return false;
    }
    if (Deep_Pairs.empty()) Deep_Pairs.insert(Equal_Path.begin(), Equal_Path.end());
    return Deep_Pairs.count(p) != 0;
}

static void Push_Pair(const Block_Pair &p) {
    Equal_Path.push_back(p);
    if (!Deep_Pairs.empty()) Deep_Pairs.insert(p);
}

static void Pop_Pair() {
    if (!Deep_Pairs.empty()) Deep_Pairs.erase(Equal_Path.back());
    Equal_Path.pop_back();
    if (Equal_Path.size() <= SHORT_PATH) Deep_Pairs.clear();
}

static Block_Pair Pair_Of(const Value *a, const Value *b) {
    return {a->series, b->series, a->series ? Value_Index_Clamped(a) : 0, b->series ? Value_Index_Clamped(b) : 0,
            Remaining_Of(a), 0};
}

static bool Walk_Blocks(bool strict) {
    while (!Equal_Path.empty()) {
        Block_Pair &top = Equal_Path.back();
        if (top.i == top.n) {
            Pop_Pair();
            continue;
        }
        const Value *x = Cell_At(top.as, top.ai + top.i), *y = Cell_At(top.bs, top.bi + top.i);
        top.i++;
        if (x->type != y->type || (x->type != TYPE_BLOCK && x->type != TYPE_PAREN)) {
            if (!Values_Equal(x, y, strict)) return false;
            continue;
        }
        Block_Pair inner = Pair_Of(x, y);
        if (inner.n != Remaining_Of(y)) return false;
        if (inner.n == 0) continue;
        if (On_Path(inner)) {
            if (inner.as != inner.bs || inner.ai != inner.bi) return false;
            continue;
        }
        Push_Pair(inner);  // may move the path: top is not used again this round
    }
    return true;
}

static bool Cells_Equal(const Value *a, const Value *b, bool strict) {
    Block_Pair outer = Pair_Of(a, b);
    if (outer.n != Remaining_Of(b)) return false;
    if (outer.n == 0) return true;
    // the path is emptied however the walk ends (running out of memory included)
    struct Path_Reset {
        ~Path_Reset() {
            Equal_Path.clear();
            Deep_Pairs.clear();
        }
    } reset;
    Push_Pair(outer);
    return Walk_Blocks(strict);
}

// --- equality ---------------------------------------------------------------

bool Values_Equal(const Value *a, const Value *b, bool strict) {
    if (a->type != b->type) {
        if (strict) return false;
        if (a->type == TYPE_INTEGER && b->type == TYPE_DECIMAL) return (double)a->integer == b->decimal;
        if (a->type == TYPE_DECIMAL && b->type == TYPE_INTEGER) return a->decimal == (double)b->integer;
        return false;
    }
    switch (a->type) {
    case TYPE_NONE:
    case TYPE_UNSET: return true;
    case TYPE_INTEGER:
    case TYPE_MONEY: return a->integer == b->integer;
    case TYPE_DECIMAL: return a->decimal == b->decimal;
    case TYPE_CHAR: return a->chr == b->chr;
    case TYPE_LOGIC: return a->logic == b->logic;
    case TYPE_DATATYPE: return a->datatype == b->datatype;
    case TYPE_TUPLE:
        return a->tuple_len == b->tuple_len && a->tuple_len <= 10 &&
               memcmp(Tuple_Bytes(a), Tuple_Bytes(b), a->tuple_len) == 0;
    case TYPE_PAIR: return Pair_X(a) == Pair_X(b) && Pair_Y(a) == Pair_Y(b);
    case TYPE_STRING:
    case TYPE_BINARY:
    case TYPE_FILE:
    case TYPE_URL:
    case TYPE_EMAIL:
    case TYPE_ISSUE:
    case TYPE_TAG: return Bytes_Equal(a, b);
    case TYPE_BLOCK:
    case TYPE_PAREN: return Cells_Equal(a, b, strict);
    case TYPE_WORD:
    case TYPE_SET_WORD:
    case TYPE_GET_WORD:
    case TYPE_LIT_WORD:
    case TYPE_REFINEMENT: return Same_Spelling(Word_Name(a), Word_Name(b));
    case TYPE_TIME: return a->seconds == b->seconds && a->nanos == b->nanos;
    case TYPE_DATE: return Date_Instant(a) == Date_Instant(b);
    case TYPE_OBJECT: return a->context == b->context;
    case TYPE_FUNCTION:
    case TYPE_NATIVE:
    case TYPE_OP:
    case TYPE_ROUTINE: return a->func == b->func;
    case TYPE_ERROR: return a->error == b->error;
    case TYPE_IMAGE: return a->image == b->image;
    case TYPE_LIBRARY:
    case TYPE_STRUCT: return a->foreign == b->foreign;
    case TYPE_PATH:
    case TYPE_SET_PATH:
    case TYPE_GET_PATH:
    case TYPE_LIT_PATH:
    case TYPE_BITSET: return a->series == b->series;
    default: return false;  // vector! has no values
    }
}

// --- ordering ---------------------------------------------------------------

static int Compare_Tuples(const Value *a, const Value *b) {
    int n = a->tuple_len > b->tuple_len ? a->tuple_len : b->tuple_len;
    if (n > 10) n = 10;
    for (int i = 0; i < n; i++)
        if (Tuple_Bytes(a)[i] != Tuple_Bytes(b)[i]) return Tuple_Bytes(a)[i] < Tuple_Bytes(b)[i] ? -1 : 1;
    return 0;
}

// Strings order by their whole text from the head, whatever their index.
static int Compare_Strings(const Value *a, const Value *b) {
    int32_t la = a->series ? a->series->length : 0, lb = b->series ? b->series->length : 0;
    int32_t n = la < lb ? la : lb;
    int c = n ? memcmp(a->series->data.bytes, b->series->data.bytes, n) : 0;
    if (c) return c < 0 ? -1 : 1;
    return Order(la, lb);
}

int Compare_Values(const Value *a, const Value *b) {
    int ta = a->type, tb = b->type;
    if (ta == TYPE_INTEGER && tb == TYPE_INTEGER) return Order(a->integer, b->integer);
    if (ta == TYPE_INTEGER && tb == TYPE_DECIMAL) return Order_Doubles((double)a->integer, b->decimal);
    // against any other datatype a decimal reads the other value's first 64 bits as an integer
    if (ta == TYPE_DECIMAL)
        return Order_Doubles(a->decimal, tb == TYPE_DECIMAL ? b->decimal : (double)Payload_Integer(b));
    if (tb == TYPE_DECIMAL) return Order_Doubles((double)Payload_Integer(a), b->decimal);
    if (ta == TYPE_CHAR && tb == TYPE_CHAR) return Order(a->chr, b->chr);
    if (Is_Word_Type(ta) && Is_Word_Type(tb)) return Compare_Spelling(Word_Name(a), Word_Name(b));
    if (ta != tb) return 0;
    switch (ta) {
    case TYPE_PAIR: {
        int c = Order(Pair_X(a), Pair_X(b));
        return c ? c : Order(Pair_Y(a), Pair_Y(b));
    }
    case TYPE_TUPLE: return Compare_Tuples(a, b);
    case TYPE_DATE: return Order(Date_Instant(a), Date_Instant(b));
    case TYPE_TIME: return Order(Time_Nanos(a), Time_Nanos(b));
    case TYPE_MONEY: return Order(a->integer, b->integer);
    case TYPE_STRING: return Compare_Strings(a, b);
    default: return 0;
    }
}
