// Bitsets: a fresh 256-bit table, and the block rules that fill it from chars, strings,
// binaries, other bitsets and letter ranges (make, to, charset and the set natives share them).
#include "core/bitset.h"

#include <cstring>

void Make_Bitset(Value *out) {
    Series *s = Make_Series(KIND_BYTES, BITSET_SIZE);
    memset(s->data.bytes, 0, BITSET_SIZE);
    Set_Series_Length(s, BITSET_SIZE);
    Set_Series(out, TYPE_BITSET, s, 0);
}

static bool Is_Dash(const Value *v) {
    return v->type == TYPE_WORD && strcmp(Word_Name(v), "-") == 0;
}

// A range end: a char, or the first letter of a word's spelling.
static bool Range_End(const Value *v, uint8_t *c) {
    if (v->type == TYPE_CHAR) *c = v->chr;
    else if (v->type == TYPE_WORD && !Is_Dash(v)) *c = (uint8_t)Word_Name(v)[0];
    else return false;
    return true;
}

static void Apply_Element(Value *bits, const Value *e) {
    switch (e->type) {
    case TYPE_CHAR:
        Bitset_Set(bits, e->chr);
        break;
    case TYPE_STRING: {
        if (!e->series) break;
        const uint8_t *p = Bytes_At(e->series, Value_Index_Clamped(e));
        for (int32_t i = 0, n = Value_Remaining(e); i < n; i++)
            if (p[i] < 128) Bitset_Set(bits, p[i]);
        break;
    }
    case TYPE_BINARY:
        if (!e->series) break;
        for (int32_t i = 0; i < e->series->length; i++) Bitset_Set(bits, e->series->data.bytes[i]);
        break;
    case TYPE_BITSET:
        if (!e->series) break;
        for (int32_t i = 0; i < BITSET_SIZE && i < e->series->length; i++)
            *Bytes_At(bits->series, i) |= e->series->data.bytes[i];
        break;
    default:
        break;
    }
}

void Bitset_Apply_Block(Value *bits, const Value *block) {
    if (!Is_Block_Type(block->type) || !block->series) return;
    Series *s = block->series;
    for (int32_t i = Value_Index_Clamped(block); i < s->length; i++) {
        const Value *e = Cell_At(s, i);
        uint8_t lo, hi;
        // `a - z` and `#"a" - #"z"` are inclusive ranges; a lone word sets nothing
        if (i + 2 < s->length && Is_Dash(Cell_At(s, i + 1)) && Range_End(e, &lo) &&
            Range_End(Cell_At(s, i + 2), &hi)) {
            for (int c = lo; c <= hi; c++) Bitset_Set(bits, (uint8_t)c);
            i += 2;
            continue;
        }
        Apply_Element(bits, e);
    }
}

void Charset_Of(Value *out, const Value *chars) {
    Make_Bitset(out);
    if (chars->type == TYPE_BLOCK) Bitset_Apply_Block(out, chars);
}
