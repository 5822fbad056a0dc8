// The molder: turns values back into text, either as source (mold) or as plain
// human-readable text (form). Both modes share one routine and append to a text series.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/series.h"
#include "core/value.h"

void Mold_Value(Series *out, const Value *v, bool mold);
void Form_Value(Series *out, const Value *v);
void Mold_To_String(Value *out, const Value *v, bool mold);
// The form text as a NUL-terminated text on the collected heap.
const char *Form_To_Text(const Value *v);
const char *Mold_To_Text(const Value *v);

// --- pieces of the molder that conversions and printing reuse --------------

void Mold_Integer(Series *out, int64_t n);
// mold: the shortest text that reads back as the same double; form: "%.15g".
void Mold_Decimal(Series *out, double d, bool mold);
// Characters with the caret escapes of char!, quoted strings, files, urls, issues and tags;
// with escape_quote a double quote is written ^" as well.
void Mold_Escaped(Series *out, const uint8_t *text, size_t len, bool escape_quote);
// The same for the characters of a file, url, email, issue or tag, except that a caret stays.
void Mold_Token_Chars(Series *out, const uint8_t *text, size_t len);
// A string's source form: quoted when short and plain, braced otherwise.
void Mold_String(Series *out, const uint8_t *text, size_t len);
// base is 2, 16 or 64 (anything else is taken as 16).
void Mold_Binary(Series *out, const uint8_t *bytes, size_t len, int base);
// The current system/options/binary-base: 2, 64, or 16 for anything else.
int Binary_Base();
void Mold_Time(Series *out, int64_t seconds, int32_t nanos);
void Mold_Date(Series *out, const Value *date);
void Mold_Money(Series *out, int64_t amount);
void Mold_Tuple(Series *out, const Value *tuple);
void Mold_Bitset(Series *out, const Value *bitset);


// Direct writes into a text series: reserve room for n bytes, write them at the returned
// pointer, then commit the end of what was written.
inline char *Mold_Reserve(Series *out, size_t n) {
    if ((int64_t)out->length + (int64_t)n > out->capacity) Ensure_Capacity(out, (int64_t)out->length + (int64_t)n);
    return (char *)out->data.bytes + out->length;
}
inline void Mold_Commit(Series *out, char *end) {
    out->length = (int32_t)(end - (char *)out->data.bytes);
    if (out->kind == KIND_TEXT) out->data.bytes[out->length] = 0;
}
