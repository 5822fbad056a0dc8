// Series storage: allocation, growth, insert and remove with overlap-safe moves.
// Small buffers share their record's allocation, middling ones are collected allocations that
// double, and big ones move once into a reservation of their own (Mem_Map) where they grow in
// place: no copy, and no outgrown buffer left behind for the collector. Block series records are
// of a collector kind of their own whose mark routine traces the cells wherever they live.
#define NOT_GCBUILD  // the mark stack entry is spelled out below
#include "core/series.h"

#include <gc/gc_mark.h>

#include <climits>
#include <cstring>
#include <new>

#include "core/memory.h"

// The collector's mark stack entry: where a range starts and its descriptor.
struct GC_ms_entry {
    void *mse_start;
    GC_word mse_descr;
};

static size_t Element_Size(const Series *s) { return s->kind == KIND_CELLS ? sizeof(Value) : 1; }

// Bytes of a buffer of cap elements (text keeps a NUL past its last byte).
static size_t Buffer_Bytes(int kind, int64_t cap) {
    return kind == KIND_CELLS ? sizeof(Value) * (size_t)cap : (size_t)cap + (kind == KIND_TEXT ? 1 : 0);
}

// Buffers from about this size on move into a reservation of their own.
static const size_t Map_Threshold = (size_t)1 << 20;

// A byte buffer is reached through its record's pointer to its start: a big one is made so that
// only such a pointer keeps it.
static void *Alloc_Buffer(int kind, int64_t capacity) {
    size_t bytes = Buffer_Bytes(kind, capacity);
    if (kind == KIND_CELLS) return Mem_Alloc(bytes);
    return bytes >= Map_Threshold ? Mem_Alloc_Atomic_Large(bytes) : Mem_Alloc_Atomic(bytes);
}

static inline bool Buffer_Is_Inline(const Series *s) {
    return s->data.bytes == reinterpret_cast<const uint8_t *>(s + 1);
}

// --- the block series kind ----------------------------------------------------------

// Pushes bytes from start as one range of possible pointers (there is always room for one).
static GC_ms_entry *Push_Range(const void *start, size_t bytes, GC_ms_entry *top) {
    if (bytes == 0) return top;
    top++;
    top->mse_start = const_cast<void *>(start);
    top->mse_descr = (GC_word)bytes | GC_DS_LENGTH;
    return top;
}

// Marks what the words of an outgrown reservation point at, one word at a time: the collector's
// own push handles a full mark stack.
static GC_ms_entry *Mark_Words(const Map_Header *h, GC_ms_entry *top, GC_ms_entry *limit) {
    void **word = static_cast<void **>(Mem_Map_Buffer(const_cast<Map_Header *>(h)));
    void **end = reinterpret_cast<void **>((char *)h + h->committed);
    for (; word < end; word++) top = GC_MARK_AND_PUSH(*word, top, limit, word);
    return top;
}

// The types whose cells never point at anything: their payload is a number, a time, a tuple's
// bytes and the like. Pairs and dates are not among them: one that does not fit its cell
// points at a record (see Cell_May_Point).
static const uint64_t Scalar_Types =
    (1ull << TYPE_NONE) | (1ull << TYPE_UNSET) | (1ull << TYPE_LOGIC) | (1ull << TYPE_INTEGER) |
    (1ull << TYPE_DECIMAL) | (1ull << TYPE_CHAR) | (1ull << TYPE_TUPLE) | (1ull << TYPE_DATATYPE) |
    (1ull << TYPE_TIME) | (1ull << TYPE_MONEY);

// Pairs and dates point somewhere only when their parts did not fit the cell.
static const uint64_t Boxable_Types = (1ull << TYPE_PAIR) | (1ull << TYPE_DATE);

static inline bool Cell_May_Point(const Value *v) {
    int t = v->type;
    if (t >= TYPE_COUNT) return true;
    if ((Scalar_Types >> t) & 1) return false;
    return !((Boxable_Types >> t) & 1) || (v->flags & VALUE_BOXED);
}

// Pushes the cells that may point somewhere, as ranges of neighbouring ones: a run of scalar cells
// is skipped after one test a cell, so big blocks of numbers cost almost no marking. A cell that
// may point somewhere takes the next few cells into its range unlooked-at (a scalar cell in a
// range is harmless), so blocks of texts or blocks cost hardly more than one range. When the
// mark stack is nearly full, the rest of the cells go as one range.
static GC_ms_entry *Mark_Cells(const Value *cells, int32_t count, GC_ms_entry *top, GC_ms_entry *limit) {
    const int32_t stride = 16;
    int32_t run = -1;  // the first cell of the range being gathered
    int32_t i = 0;
    while (i < count) {
        if (Cell_May_Point(&cells[i])) {
            if (run < 0) run = i;
            i += stride;
            continue;
        }
        if (run >= 0) {
            if (limit - top <= 2) return Push_Range(&cells[run], sizeof(Value) * (size_t)(count - run), top);
            top = Push_Range(&cells[run], sizeof(Value) * (size_t)(i - run), top);
            run = -1;
        }
        i++;
    }
    if (run >= 0) top = Push_Range(&cells[run], sizeof(Value) * (size_t)(count - run), top);
    return top;
}

// Traces a block series record: its cells, whichever of inline, collected or mapped they are.
// The collector may call this on a cleared record (a free one, or one whose reservation was
// unmapped): its buffer pointer is then null.
static GC_ms_entry *Mark_Block_Series(GC_word *addr, GC_ms_entry *top, GC_ms_entry *limit, GC_word) {
    Series *s = reinterpret_cast<Series *>(addr);
    Value *cells = s->data.cells;
    if (s->storage == STORAGE_MAPPED) {
        // only the cells in use: the room past them is clear (removals clear what they leave),
        // and a block made big in advance costs no marking until it is filled
        top = Mark_Cells(cells, s->length, top, limit);
        for (Map_Header *h = Mem_Map_Header(cells)->older; h; h = h->older) top = Mark_Words(h, top, limit);
        return top;
    }
    if (Buffer_Is_Inline(s)) return Push_Range(cells, sizeof(Value) * (size_t)s->capacity, top);
    return GC_MARK_AND_PUSH(cells, top, limit, reinterpret_cast<void **>(&s->data.cells));
}

static int Block_Series_Kind = -1;

static Series *Alloc_Record(int kind, size_t bytes) {
    if (kind != KIND_CELLS) return static_cast<Series *>(Mem_Alloc(bytes));
    if (Block_Series_Kind < 0) {
        unsigned proc = GC_new_proc(Mark_Block_Series);
        Block_Series_Kind = (int)GC_new_kind(GC_new_free_list(), GC_MAKE_PROC(proc, 0), 0, 1);
    }
    return static_cast<Series *>(Mem_Alloc_Kind(bytes, Block_Series_Kind));
}

// --- mapped buffers -----------------------------------------------------------------

static void Unmap_Series(void *record) {
    Series *s = static_cast<Series *>(record);
    if (s->storage != STORAGE_MAPPED) return;
    void *buffer = s->data.bytes;
    // the record may still be met through a stale pointer before it is freed: leave it empty
    s->data.bytes = nullptr;
    s->storage = STORAGE_HELD;
    s->capacity = 0;
    s->length = 0;
    Mem_Unmap(buffer);
}

// Moves the buffer into a new reservation of at least cap elements; false when the system
// gives none. An outgrown reservation stays mapped (and traced) until the series is collected:
// values may still be reading it.
static bool Move_To_Mapping(Series *s, int64_t cap) {
    void *fresh = Mem_Map(Buffer_Bytes(s->kind, cap));
    if (!fresh) return false;
    bool remapped = s->storage == STORAGE_MAPPED;
    if (!remapped) Mem_When_Unreachable(s, Unmap_Series);
    if (s->data.bytes) memcpy(fresh, s->data.bytes, Buffer_Bytes(s->kind, s->length < cap ? s->length : cap));
    if (remapped) Mem_Map_Keep_Older(fresh, s->data.bytes);
    s->data.bytes = static_cast<uint8_t *>(fresh);
    s->storage = STORAGE_MAPPED;
    s->capacity = (int32_t)cap;
    return true;
}

// Gives a mapped buffer exactly cap elements: commits or hands back pages in place, or
// moves to a bigger reservation.
static void Resize_Mapped(Series *s, int64_t cap) {
    size_t bytes = Buffer_Bytes(s->kind, cap);
    if (cap < s->capacity) {
        Mem_Map_Trim(s->data.bytes, bytes);
    } else if (!Mem_Map_Commit(s->data.bytes, bytes)) {
        int64_t grown = cap + cap / 2;
        if (grown > INT32_MAX - 1) grown = INT32_MAX - 1;
        if (!Move_To_Mapping(s, grown) && !Move_To_Mapping(s, cap)) throw std::bad_alloc();
    }
    s->capacity = (int32_t)cap;
}

// --- making and growing -------------------------------------------------------------

// Small series keep their first buffer in the same allocation as the record: one
// allocation instead of two for most strings and blocks.
static const size_t Inline_Limit = 512;

Series *Make_Series(int kind, int64_t capacity) {
    if (capacity <= 0) capacity = 1;
    if (capacity > INT32_MAX - 1) throw std::bad_alloc();
    size_t bytes = Buffer_Bytes(kind, capacity);
    Series *s;
    if (bytes <= Inline_Limit) {
        s = Alloc_Record(kind, sizeof(Series) + bytes);
        s->data.bytes = reinterpret_cast<uint8_t *>(s + 1);
        s->capacity = (int32_t)capacity;
    } else {
        s = Alloc_Record(kind, sizeof(Series));
        s->kind = kind;
        // A big block gets its reservation at once: the room it does not use yet costs neither
        // memory nor marking. Bytes made at their full size (a file read, a result) rarely grow,
        // and the collector's heap hands them memory it has already used: they move into a
        // reservation only if they grow past the threshold.
        if (bytes < Map_Threshold || kind != KIND_CELLS || !Move_To_Mapping(s, capacity)) {
            s->data.cells = (Value *)Alloc_Buffer(kind, capacity);
            s->capacity = (int32_t)capacity;
        }
    }
    s->refcount = 1;
    s->kind = kind;
    s->length = 0;
    s->tail_newline = 0;
    if (kind == KIND_TEXT) s->data.bytes[0] = 0;
    return s;
}

void Resize_Buffer(Series *s, int64_t cap) {
    if (cap < 1) cap = 1;
    if (cap > INT32_MAX - 1) throw std::bad_alloc();
    if (s->storage == STORAGE_MAPPED) return Resize_Mapped(s, cap);
    size_t bytes = Buffer_Bytes(s->kind, cap);
    if (cap > s->capacity && bytes >= Map_Threshold && Move_To_Mapping(s, cap)) return;
    if (Buffer_Is_Inline(s)) {
        if (cap <= s->capacity) return;  // an inline buffer is never shrunk
        void *fresh = Alloc_Buffer(s->kind, cap);
        memcpy(fresh, s->data.bytes, Buffer_Bytes(s->kind, s->length));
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
    if (s->storage == STORAGE_MAPPED) {
        // committing pages is cheap and leaves nothing behind: grow by an eighth
        cap += cap / 8;
        if (cap < needed) cap = needed;
        if (cap > INT32_MAX - 1) cap = INT32_MAX - 1;
        return Resize_Mapped(s, cap);
    }
    while (cap < needed) cap *= 2;
    if (cap > INT32_MAX - 1) cap = INT32_MAX - 1;
    if (Buffer_Bytes(s->kind, cap) >= Map_Threshold && Move_To_Mapping(s, cap)) return;
    void *fresh = Alloc_Buffer(s->kind, cap);
    memcpy(fresh, s->data.bytes, Buffer_Bytes(s->kind, s->length));  // the collector hands out cleared memory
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
