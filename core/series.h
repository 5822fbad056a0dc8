// Series storage: the growable buffer behind every string-like, binary and block-like value.
// Values carry their own index, so many values can view one series at different positions.
// Text series keep a NUL just past their last byte so their data can be used as C text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

enum Series_Kind : int32_t {
    KIND_CELLS = 10,  // block!, paren!, paths
    KIND_TEXT = 5,    // string!, file!, url!, email!, issue!, tag!
    KIND_BYTES = 3,   // binary!, bitset!
};

// Where a series' buffer lives. A buffer that starts right after its record (small series) or
// is a collected allocation counts as held; a big one sits in a reservation of its own that grows
// in place (see Mem_Map) and is unmapped when the series is collected.
enum Series_Storage : uint8_t {
    STORAGE_HELD = 0,
    STORAGE_MAPPED = 1,
};

// Three words: a short text's record and its bytes fit one small allocation.
struct Series {
    int32_t refcount;
    int32_t length;
    int32_t capacity;
    uint8_t kind;          // a Series_Kind
    uint8_t tail_newline;  // a block that molds with a line break before its closing bracket
    uint8_t storage;       // a Series_Storage
    uint8_t spare;
    union {
        Value *cells;
        uint8_t *bytes;
    } data;
};
static_assert(sizeof(Series) == 24, "the series record is three machine words");

Series *Make_Series(int kind, int64_t capacity);
void Ensure_Capacity(Series *s, int64_t needed);
// Gives the buffer exactly cap elements (growing or shrinking), keeping the contents that fit.
void Resize_Buffer(Series *s, int64_t cap);
void Append_Value(Series *s, const Value *v);
void Append_Byte(Series *s, uint8_t byte);
void Append_Bytes(Series *s, const void *bytes, size_t len);
void Append_Text(Series *s, const char *text);
void Insert_Value_At(Series *s, int64_t position, const Value *v);
void Insert_Byte_At(Series *s, int64_t position, uint8_t byte);
// Opens a gap of count elements at position (clamped), for bulk inserts; returns the position.
int32_t Open_Gap(Series *s, int64_t position, int64_t count);
int32_t Remove_Span(Series *s, int64_t position, int64_t count);
void Series_Retain(Series *s);
void Series_Release(Series *s);
// Sets the length of a byte series (keeping the NUL of text series).
void Set_Series_Length(Series *s, int64_t length);

inline Value *Cell_At(Series *s, int32_t i) { return &s->data.cells[i]; }
inline uint8_t *Bytes_At(Series *s, int32_t i) { return &s->data.bytes[i]; }
inline const char *Text_At(Series *s, int32_t i) { return (const char *)&s->data.bytes[i]; }

// Convenience over values: the series of a value and its clamped remaining length.
inline Series *Value_Series(const Value *v) { return v->series; }
inline int32_t Value_Index_Clamped(const Value *v) {
    int32_t len = v->series->length;
    return v->index < 0 ? 0 : (v->index > len ? len : v->index);
}
inline int32_t Value_Remaining(const Value *v) { return v->series->length - Value_Index_Clamped(v); }
