// Bitsets: sets of chars held as a 32-byte table of 256 bits, bit (c mod 8) of byte c / 8
// standing for char code c. Make_Bitset and the block rules of charset are shared with
// make, to and the arithmetic and set natives.
#pragma once
#include <cstdint>

#include "core/series.h"
#include "core/value.h"

enum { BITSET_SIZE = 32 };

// A new bitset with every bit clear.
void Make_Bitset(Value *out);
// Applies the elements of a charset block to an existing bitset: chars, strings (codes
// below 128), binaries, bitsets and ranges written `a - z` or `#"a" - #"z"`.
void Bitset_Apply_Block(Value *bits, const Value *block);
// A new bitset from any value the way the charset native builds one (a block is applied,
// anything else gives an empty set).
void Charset_Of(Value *out, const Value *chars);

inline void Bitset_Set(Value *bits, uint8_t c) {
    if (bits->series && c / 8 < bits->series->length) *Bytes_At(bits->series, c / 8) |= (uint8_t)(1u << (c % 8));
}
// A bitset shorter than 32 bytes reads as clear past its end.
inline bool Bitset_Has(const Series *bits, uint8_t c) {
    return bits && c / 8 < bits->length && (bits->data.bytes[c / 8] >> (c % 8)) & 1;
}
