// Series storage: allocation, doubling growth, insert and remove with overlap-safe moves.
#include "core/series.h"

#include <climits>
#include <cstring>
#include <new>

#include "core/memory.h"

static size_t Element_Size(const Series *s) { return s->kind == KIND_CELLS ? sizeof(Value) : 1; }

static void *Alloc_Buffer(int kind, int64_t capacity) {
    if (kind == KIND_CELLS) return Mem_Alloc(sizeof(Value) * (size_t)capacity);
    void *p = Mem_Alloc_Atomic((size_t)capacity + (kind == KIND_TEXT ? 1 : 0));
    return p;
}

// Small series keep their first buffer in the same allocation as the record: one
// allocation instead of two for most strings and blocks.
static const size_t Inline_Limit = 512;

Series *Make_Series(int kind, int64_t capacity) {
    if (capacity <= 0) capacity = 1;
    if (capacity > INT32_MAX - 1) throw std::bad_alloc();
    size_t bytes = kind == KIND_CELLS ? sizeof(Value) * (size_t)capacity
                                      : (size_t)capacity + (kind == KIND_TEXT ? 1 : 0);
    Series *s;
    if (bytes <= Inline_Limit) {
        s = static_cast<Series *>(Mem_Alloc(sizeof(Series) + bytes));
        s->data.bytes = reinterpret_cast<uint8_t *>(s + 1);
    } else {
        s = Mem_New<Series>();
        s->data.cells = (Value *)Alloc_Buffer(kind, capacity);
    }
    s->refcount = 1;
    s->kind = kind;
    s->length = 0;
    s->capacity = (int32_t)capacity;
    s->tail_newline = 0;
    if (kind == KIND_TEXT) s->data.bytes[0] = 0;
    return s;
}

static inline bool Buffer_Is_Inline(const Series *s) {
    return s->data.bytes == reinterpret_cast<const uint8_t *>(s + 1);
}

void Resize_Buffer(Series *s, int64_t cap) {
    if (cap < 1) cap = 1;
    if (cap > INT32_MAX - 1) throw std::bad_alloc();
    size_t bytes = s->kind == KIND_CELLS ? sizeof(Value) * (size_t)cap : (size_t)cap + (s->kind == KIND_TEXT ? 1 : 0);
    if (Buffer_Is_Inline(s)) {
        if (cap <= s->capacity) return;  // an inline buffer is never shrunk
        void *fresh = Alloc_Buffer(s->kind, cap);
        size_t old = s->kind == KIND_CELLS ? sizeof(Value) * (size_t)s->length : (size_t)s->length + (s->kind == KIND_TEXT ? 1 : 0);
        memcpy(fresh, s->data.bytes, old);
        s->data.cells = (Value *)fresh;
    } else {
        s->data.cells = (Value *)Mem_Realloc(s->data.cells, bytes);
    }
    s->capacity = (int32_t)cap;
}

void Ensure_Capacity(Series *s, int64_t needed) {
    if (needed <= s->capacity) return;
    if (needed > INT32_MAX - 1) throw std::bad_alloc();
    int64_t cap = s->capacity > 0 ? s->capacity : 1;
    while (cap < needed) cap *= 2;
    if (cap > INT32_MAX - 1) cap = INT32_MAX - 1;
    size_t extra = s->kind == KIND_TEXT ? 1 : 0;
    size_t used = (size_t)s->length * Element_Size(s) + extra;
    void *fresh = Alloc_Buffer(s->kind, cap);
    memcpy(fresh, s->data.bytes, used);  // the collector hands out cleared memory
    s->data.cells = (Value *)fresh;
    s->capacity = (int32_t)cap;
}

static inline void Terminate(Series *s) {
    if (s->kind == KIND_TEXT) s->data.bytes[s->length] = 0;
}

void Append_Value(Series *s, const Value *v) {
    if (s->length + 1 > s->capacity) {
        Value copy = *v;  // v may point into this very buffer
        Ensure_Capacity(s, (int64_t)s->length + 1);
        s->data.cells[s->length++] = copy;
        return;
    }
    s->data.cells[s->length++] = *v;
}

void Append_Byte(Series *s, uint8_t byte) {
    if (s->length + 1 > s->capacity) Ensure_Capacity(s, (int64_t)s->length + 1);
    s->data.bytes[s->length++] = byte;
    Terminate(s);
}

void Append_Bytes(Series *s, const void *bytes, size_t len) {
    if (len == 0) return;
    Ensure_Capacity(s, (int64_t)s->length + (int64_t)len);
    memmove(s->data.bytes + s->length, bytes, len);
    s->length += (int32_t)len;
    Terminate(s);
}

void Append_Text(Series *s, const char *text) { Append_Bytes(s, text, strlen(text)); }

int32_t Open_Gap(Series *s, int64_t position, int64_t count) {
    if (position < 0) position = 0;
    if (position > s->length) position = s->length;
    if (count <= 0) return (int32_t)position;
    Ensure_Capacity(s, (int64_t)s->length + count);
    size_t es = Element_Size(s);
    memmove(s->data.bytes + (position + count) * es, s->data.bytes + position * es,
            (size_t)(s->length - position) * es);
    s->length += (int32_t)count;
    Terminate(s);
    return (int32_t)position;
}

void Insert_Value_At(Series *s, int64_t position, const Value *v) {
    Value copy = *v;
    int32_t at = Open_Gap(s, position, 1);
    s->data.cells[at] = copy;
}

void Insert_Byte_At(Series *s, int64_t position, uint8_t byte) {
    int32_t at = Open_Gap(s, position, 1);
    s->data.bytes[at] = byte;
}

int32_t Remove_Span(Series *s, int64_t position, int64_t count) {
    if (position < 0) position = 0;
    if (position > s->length) return (int32_t)position;
    if (count > s->length - position) count = s->length - position;
    if (count <= 0) return (int32_t)position;
    size_t es = Element_Size(s);
    memmove(s->data.bytes + position * es, s->data.bytes + (position + count) * es,
            (size_t)(s->length - position - count) * es);
    s->length -= (int32_t)count;
    if (s->kind == KIND_CELLS) memset(s->data.cells + s->length, 0, sizeof(Value) * (size_t)count);
    Terminate(s);
    return s->length;
}

void Set_Series_Length(Series *s, int64_t length) {
    if (length < 0) length = 0;
    Ensure_Capacity(s, length);
    s->length = (int32_t)length;
    Terminate(s);
}

void Series_Retain(Series *s) { s->refcount++; }

void Series_Release(Series *s) {
    // The collector reclaims the memory once nothing points at it; the count is kept for
    // the sharing bookkeeping of as-string and as-binary.
    s->refcount--;
}
