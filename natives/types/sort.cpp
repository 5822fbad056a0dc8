// sort, minimum-of and maximum-of. sort orders a block or paren in place with a stable
// merge sort, cell by cell or record by record, by Compare_Values, a text order that can
// ignore case, or a comparator function.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "core/series.h"
#include "eval/function.h"
#include "natives/series/series_args.h"
#include "core/compare.h"

// Argument cells of sort.
enum {
    SORT_SERIES = 0, SORT_CASE = 1, SORT_SKIP = 2, SORT_SIZE = 3, SORT_COMPARE = 4,
    SORT_COMPARATOR = 5, SORT_PART = 6, SORT_LENGTH = 7, SORT_ALL = 8, SORT_REVERSE = 9,
};

// The options of one sort call, handed to every comparison.
struct Sort_State {
    bool case_sensitive;
    bool all;       // different datatypes order by datatype code
    bool reverse;
    Value comparator;  // none when not given
};

static bool Is_String_Like(int t) { return Is_Byte_Series_Type(t); }

static inline uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? (uint8_t)(c + 32) : c; }

// Byte order of two texts from their indexes; a prefix sorts first.
static int Compare_Text(const Value *a, const Value *b, bool case_sensitive) {
    if (!a->series || !b->series) return 0;
    int64_t na = Remaining(a), nb = Remaining(b);
    const uint8_t *pa = Bytes_At(a->series, (int32_t)Clamped_Index(a));
    const uint8_t *pb = Bytes_At(b->series, (int32_t)Clamped_Index(b));
    int64_t n = na < nb ? na : nb;
    for (int64_t i = 0; i < n; i++) {
        uint8_t ca = case_sensitive ? pa[i] : Fold(pa[i]);
        uint8_t cb = case_sensitive ? pb[i] : Fold(pb[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

// The sign of a comparator's answer: true means a sorts after b.
static int Comparator_Sign(const Value *r) {
    switch (r->type) {
    case TYPE_INTEGER: return r->integer > 0 ? 1 : (r->integer < 0 ? -1 : 0);
    case TYPE_DECIMAL: return r->decimal > 0 ? 1 : (r->decimal < 0 ? -1 : 0);
    case TYPE_LOGIC: return r->logic ? 1 : -1;
    default: return 0;
    }
}

static int Sort_Compare(const Sort_State &st, const Value *a, const Value *b) {
    const Value *c = &st.comparator;
    if ((c->type == TYPE_FUNCTION || c->type == TYPE_NATIVE) && c->func) {
        Value pair[2] = {*a, *b};
        Value result;
        Set_None(&result);
        Call_Function(&result, c->func, pair, 2);
        return Comparator_Sign(&result);
    }
    if (a->type != b->type) return st.all ? (int)a->type - (int)b->type : Compare_Values(a, b);
    if (!Is_String_Like(a->type)) return Compare_Values(a, b);
    return Compare_Text(a, b, st.case_sensitive);
}

// Stable bottom-up merge sort of record numbers by their key cells.
static void Merge_Sort(std::vector<int32_t> &order, const Value *cells, int64_t size, int64_t key,
                       const Sort_State &st) {
    size_t n = order.size();
    std::vector<int32_t> spare(n);
    auto after = [&](int32_t left, int32_t right) {
        int c = Sort_Compare(st, &cells[left * size + key], &cells[right * size + key]);
        return st.reverse ? c < 0 : c > 0;
    };
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = lo + width < n ? lo + width : n;
            size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) spare[k++] = after(order[i], order[j]) ? order[j++] : order[i++];
            while (i < mid) spare[k++] = order[i++];
            while (j < hi) spare[k++] = order[j++];
        }
        order.swap(spare);
    }
}

// --- fast paths ----------------------------------------------------------------------
// When no comparator function is given and every key is a number (or every key a text of
// one datatype), the order that Sort_Compare gives is a total preorder, so any stable sort
// of the keys yields exactly the merge sort's result. Numbers go through a radix sort of
// order-preserving 64-bit keys; texts through a stable sort with the same byte comparison.

// A key and the record it came from.
struct Radix_Item {
    uint64_t key;
    int32_t record;
};

// A 64-bit key whose unsigned order is the order of the integer.
static inline uint64_t Integer_Key(int64_t i) { return (uint64_t)i ^ (UINT64_C(1) << 63); }

// A 64-bit key whose unsigned order is the order of the double (not a NaN); -0.0 and 0.0
// are equal, as Compare_Values has them.
static inline uint64_t Decimal_Key(double d) {
    if (d == 0) d = 0.0;
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    return bits >> 63 ? ~bits : bits | (UINT64_C(1) << 63);
}

static inline uint64_t Key_Of(const Radix_Item &it) { return it.key; }
static inline uint64_t Key_Of(uint64_t key) { return key; }

// Stable least-significant-digit radix sort by key, a byte at a time, skipping every byte
// that all the keys share. Items are records with their keys, or bare keys.
template <typename Item>
static void Radix_Sort(std::vector<Item> &items) {
    size_t n = items.size();
    std::vector<Item> spare(n);
    std::vector<uint32_t> counts(8 * 256, 0);
    for (const Item &it : items)
        for (int d = 0; d < 8; d++) counts[d * 256 + ((Key_Of(it) >> (8 * d)) & 255)]++;
    for (int d = 0; d < 8; d++) {
        uint32_t *c = &counts[d * 256];
        if (c[(Key_Of(items[0]) >> (8 * d)) & 255] == n) continue;
        uint32_t sum = 0;
        for (int b = 0; b < 256; b++) {
            uint32_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (const Item &it : items) spare[c[(Key_Of(it) >> (8 * d)) & 255]++] = it;
        items.swap(spare);
    }
}

// Sorts the cells of a block of integers where they are, by their keys alone, when every cell
// is an integer as Set_Integer makes it: equal integers are then the same cell, byte for byte,
// so writing the sorted integers back gives the stable sort's result, without the snapshot and
// record numbers the other sorts need. Nothing runs while it sorts, so there is nothing the
// snapshot would guard against. Returns false, with nothing done, when a cell does not qualify.
static bool Sort_Integers_In_Place(Value *cells, int64_t n, bool reverse) {
    std::vector<uint64_t> keys((size_t)n);
    for (int64_t i = 0; i < n; i++) {
        const Value *v = &cells[i];
        if (v->type != TYPE_INTEGER) return false;
        Value plain;
        Set_Integer(&plain, v->integer);
        if (memcmp(&plain, v, sizeof(Value)) != 0) return false;
        uint64_t k = Integer_Key(v->integer);
        keys[(size_t)i] = reverse ? ~k : k;
    }
    Radix_Sort(keys);
    for (int64_t i = 0; i < n; i++) {
        uint64_t k = reverse ? ~keys[(size_t)i] : keys[(size_t)i];
        Set_Integer(&cells[i], (int64_t)(k ^ (UINT64_C(1) << 63)));
    }
    return true;
}

// Orders records by numeric keys when every key is an integer, or every key an integer or a
// decimal that is not a NaN and every integer converts to a double exactly (past 2^53 the
// mixed comparison through doubles and the integer one can disagree). Returns false, with
// nothing done, when the keys do not qualify.
static bool Sort_Numbers(std::vector<int32_t> &order, const Value *cells, int64_t size, int64_t key,
                         const Sort_State &st) {
    size_t n = order.size();
    bool any_decimal = false, any_wide = false;
    for (size_t r = 0; r < n; r++) {
        const Value *v = &cells[r * size + key];
        if (v->type == TYPE_INTEGER) {
            if (v->integer > (INT64_C(1) << 53) || v->integer < -(INT64_C(1) << 53)) any_wide = true;
        } else if (v->type == TYPE_DECIMAL) {
            if (v->decimal != v->decimal) return false;
            any_decimal = true;
        } else {
            return false;
        }
    }
    if (any_decimal && (any_wide || st.all)) {
        // /all orders an integer and a decimal by datatype; only decimals alone qualify then
        for (size_t r = 0; r < n; r++)
            if (cells[r * size + key].type != TYPE_DECIMAL) return false;
    }
    std::vector<Radix_Item> items(n);
    for (size_t r = 0; r < n; r++) {
        const Value *v = &cells[r * size + key];
        uint64_t k = !any_decimal ? Integer_Key(v->integer)
                                  : Decimal_Key(v->type == TYPE_DECIMAL ? v->decimal : (double)v->integer);
        // backward keeps equal keys in their order, as the merge sort does
        items[r] = {st.reverse ? ~k : k, (int32_t)r};
    }
    Radix_Sort(items);
    for (size_t r = 0; r < n; r++) order[r] = items[r].record;
    return true;
}

// Orders records by text keys when every key is a text of one datatype with a buffer.
static bool Sort_Texts(std::vector<int32_t> &order, const Value *cells, int64_t size, int64_t key,
                       const Sort_State &st) {
    int type = cells[key].type;
    if (!Is_String_Like(type)) return false;
    size_t n = order.size();
    for (size_t r = 0; r < n; r++) {
        const Value *v = &cells[r * size + key];
        if (v->type != type || !v->series) return false;
    }
    auto before = [&](int32_t left, int32_t right) {
        int c = Compare_Text(&cells[left * size + key], &cells[right * size + key], st.case_sensitive);
        return st.reverse ? c > 0 : c < 0;
    };
    std::stable_sort(order.begin(), order.end(), before);
    return true;
}

void N_sort(Value *out, Value *args, int count) {
    const Value *target = &args[SORT_SERIES];
    *out = *target;
    if ((target->type != TYPE_BLOCK && target->type != TYPE_PAREN) || !target->series) return;
    Sort_State st;
    st.case_sensitive = Ref_Set(args, count, SORT_CASE);
    st.all = Ref_Set(args, count, SORT_ALL);
    st.reverse = Ref_Set(args, count, SORT_REVERSE);
    Set_None(&st.comparator);
    if (Ref_Set(args, count, SORT_COMPARE) && Ref_Arg(args, count, SORT_COMPARATOR))
        st.comparator = args[SORT_COMPARATOR];

    int64_t size = 1;
    const Value *skip = Ref_Set(args, count, SORT_SKIP) ? Ref_Arg(args, count, SORT_SIZE) : nullptr;
    if (skip && skip->type == TYPE_INTEGER && skip->integer >= 2) size = skip->integer;
    int64_t key = 0;
    if (size > 1 && st.comparator.type == TYPE_INTEGER) {
        int64_t n = st.comparator.integer;
        key = n < 1 ? 0 : (n > size ? size - 1 : n - 1);
    }

    int64_t start = Clamped_Index(target);
    int64_t run = Remaining(target);
    const Value *part = Ref_Set(args, count, SORT_PART) ? Ref_Arg(args, count, SORT_LENGTH) : nullptr;
    if (part && part->type == TYPE_INTEGER && part->integer < run) run = part->integer < 0 ? 0 : part->integer;
    int64_t records = run / size;
    if (records < 2) return;

    Series *s = target->series;
    bool plain = st.comparator.type != TYPE_FUNCTION && st.comparator.type != TYPE_NATIVE;
    if (plain && size == 1 && Sort_Integers_In_Place(Cell_At(s, (int32_t)start), records, st.reverse)) return;
    // sort a snapshot, so a comparator that changes the block cannot upset the sort
    int64_t used = records * size;
    Value *cells = Mem_New<Value>((size_t)used);
    memcpy((void *)cells, Cell_At(s, (int32_t)start), sizeof(Value) * (size_t)used);
    std::vector<int32_t> order((size_t)records);
    for (int64_t i = 0; i < records; i++) order[(size_t)i] = (int32_t)i;
    if (!plain || (!Sort_Numbers(order, cells, size, key, st) && !Sort_Texts(order, cells, size, key, st)))
        Merge_Sort(order, cells, size, key, st);

    int64_t room = s->length - start;
    for (int64_t r = 0; r < records; r++)
        for (int64_t c = 0; c < size && r * size + c < room; c++)
            *Cell_At(s, (int32_t)(start + r * size + c)) = cells[order[(size_t)r] * size + c];
}

// --- extremes -------------------------------------------------------------------------

// The first extreme element of a block (from its head) and its position counted from 1.
static void Extreme_Of(Value *out, const Value *series, int want) {
    if (series->type != TYPE_BLOCK || !series->series) {
        Set_None(out);
        return;
    }
    Value result;
    Set_Block(&result);
    Series *s = series->series;
    if (s->length > 0) {
        int32_t best = 0;
        for (int32_t i = 1; i < s->length; i++)
        {
            int c = Compare_Values(Cell_At(s, i), Cell_At(s, best));
            if (want > 0 ? c > 0 : c < 0) best = i;
        }
        Value position;
        Set_Integer(&position, best + 1);
        Append_Value(result.series, Cell_At(s, best));
        Append_Value(result.series, &position);
    }
    *out = result;
}

void N_minimum_of(Value *out, Value *args, int) { Extreme_Of(out, &args[0], -1); }
void N_maximum_of(Value *out, Value *args, int) { Extreme_Of(out, &args[0], 1); }
