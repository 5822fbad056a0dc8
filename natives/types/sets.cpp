// The set natives union, intersect, difference and exclude over two blocks (membership
// by Element_Matches, ignoring case) or two bitsets (bit by bit). They build a new value
// and never change their arguments; any other pairing gives the first set back.
#include "core/series.h"
#include "eval/function.h"
#include "natives/types/search.h"

// The set operations that Set_Native passes down; the bitset and block paths each branch on it.
enum Set_Op { SET_UNION, SET_INTERSECT, SET_DIFFERENCE, SET_EXCLUDE };

// A bitset result is always this many bytes, 256 bits, whatever the lengths of its inputs.
enum { BITSET_BYTES = 32 };

// Reads byte i of a bitset. A missing series or a byte past its length reads as zero, so a shorter
// bitset combines as if padded with clear bits.
static uint8_t Bitset_Byte(const Value *v, int i) {
    return v->series && i < v->series->length ? *Bytes_At(v->series, i) : 0;
}

static void Bitset_Op(Value *out, const Value *a, const Value *b, Set_Op op) {
    Series *s = Make_Series(KIND_BYTES, BITSET_BYTES);
    Set_Series_Length(s, BITSET_BYTES);
    for (int i = 0; i < BITSET_BYTES; i++) {
        uint8_t x = Bitset_Byte(a, i), y = Bitset_Byte(b, i);
        // Union ORs and intersect ANDs; difference and exclude both keep the bits of a that b
        // lacks.
        uint8_t bits = op == SET_UNION ? (x | y) : op == SET_INTERSECT ? (x & y) : (uint8_t)(x & ~y);
        *Bytes_At(s, i) = bits;
    }
    Set_Series(out, TYPE_BITSET, s, 0);
}

// True when some element of the whole series matches x.
static bool In_Set(const Series *s, const Value *x) {
    for (int32_t i = 0; i < s->length; i++)
        if (Element_Matches(Cell_At((Series *)s, i), x, false)) return true;
    return false;
}

// Walks both blocks from their first cell, not from their index, and appends to a fresh block.
// Only union and difference test the result before appending, so only they drop repeats: the union
// of [1 2 2] and [2 3] gives [1 2 3].
static void Block_Op(Value *out, const Value *a, const Value *b, Set_Op op) {
    Value result;
    Set_Block(&result);
    Series *into = result.series;
    Series *one = a->series, *two = b->series;
    for (int32_t i = 0; i < one->length; i++) {
        const Value *x = Cell_At(one, i);
        bool keep = false;
        switch (op) {
        case SET_UNION: keep = !In_Set(into, x); break;
        case SET_INTERSECT: keep = In_Set(two, x); break;
        case SET_EXCLUDE: keep = !In_Set(two, x); break;
        case SET_DIFFERENCE: keep = !In_Set(two, x) && !In_Set(into, x); break;
        }
        if (keep) Append_Value(into, x);
    }
    // This second pass adds b's elements: every new one for union, and for difference only those
    // absent from a.
    if (op == SET_UNION || op == SET_DIFFERENCE) {
        for (int32_t i = 0; i < two->length; i++) {
            const Value *x = Cell_At(two, i);
            bool keep = !In_Set(into, x) && (op == SET_UNION || !In_Set(one, x));
            if (keep) Append_Value(into, x);
        }
    }
    *out = result;
}

static void Set_Native(Value *out, Value *args, Set_Op op) {
    const Value *a = &args[0], *b = &args[1];
    // Blocks without a series, or any other pairing of types, fall through and return the first
    // argument's cell as it is.
    if (a->type == TYPE_BITSET && b->type == TYPE_BITSET) Bitset_Op(out, a, b, op);
    else if (a->type == TYPE_BLOCK && b->type == TYPE_BLOCK && a->series && b->series) Block_Op(out, a, b, op);
    else *out = *a;
}

void N_union(Value *out, Value *args, int) { Set_Native(out, args, SET_UNION); }
void N_intersect(Value *out, Value *args, int) { Set_Native(out, args, SET_INTERSECT); }
void N_difference(Value *out, Value *args, int) { Set_Native(out, args, SET_DIFFERENCE); }
void N_exclude(Value *out, Value *args, int) { Set_Native(out, args, SET_EXCLUDE); }
