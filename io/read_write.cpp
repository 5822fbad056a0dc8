// read and write: whole files moved between disk and values in one call, directory
// listings, dns:// and http(s):// sources handed to their schemes, and the open stub.
// Failures to find or open give none; a directory named without its trailing separator
// raises cannot-open, and a write that fails once the file is open raises write-error.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "io/dns.h"
#include "io/files.h"
#include "io/http.h"
#include "io/load.h"
#include "text/mold.h"

// Argument positions of the documented specs.
enum { READ_BINARY = 1, READ_LINES = 5, READ_PART = 6, READ_PART_SIZE = 7 };
enum { WRITE_APPEND = 5, WRITE_LINES = 7, WRITE_PART = 8, WRITE_PART_SIZE = 9 };

// The largest byte count one series can hold.
static const int64_t MAX_SERIES_BYTES = INT32_MAX - 2;

static bool Names_Listing(const char *path) {
    size_t n = strlen(path);
    return (n && (path[n - 1] == '/' || path[n - 1] == '\\')) || !strcmp(path, ".") || !strcmp(path, "..");
}

// A big buffer is filled once from end to end: asking for huge pages over it spares the
// kernel most of its page faults, which otherwise cost more than the copy itself.
static void Prefer_Huge_Pages(void *start, int64_t len) {
    const uintptr_t huge = 2u << 20;
    if (len < (int64_t)(4 * huge)) return;
    uintptr_t from = ((uintptr_t)start + huge - 1) & ~(huge - 1);
    uintptr_t to = ((uintptr_t)start + (uintptr_t)len) & ~(huge - 1);
    if (to > from) madvise((void *)from, to - from, MADV_HUGEPAGE);
}

// Bytes gathered from a source of unknown size, in plain memory (they hold no values): the
// room for the most a series can hold is reserved at once but only used pages are backed,
// and a source that runs past it gives all its memory straight back.
struct Byte_Buffer {
    uint8_t *data = nullptr;
    size_t length = 0;
    ~Byte_Buffer() {
        if (data) munmap(data, (size_t)MAX_SERIES_BYTES);
    }
    bool Reserve() {
        void *room = mmap(nullptr, (size_t)MAX_SERIES_BYTES, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (room == MAP_FAILED) return false;
        data = (uint8_t *)room;
        Prefer_Huge_Pages(data, MAX_SERIES_BYTES);
        return true;
    }
};

// Reads up to limit bytes (negative: the whole file) into a new series of the given kind;
// false when the file cannot be opened or holds more than one series can.
static bool Read_File_Bytes(const char *path, int64_t limit, int kind, Series **out) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    struct stat st;
    int64_t size = fstat(fileno(f), &st) == 0 ? (int64_t)st.st_size : 0;
    if (limit >= 0 && limit < size) size = limit;
    if (size > MAX_SERIES_BYTES) {
        fclose(f);
        return false;
    }
    Series *s = Make_Series(kind, size);
    Prefer_Huge_Pages(s->data.bytes, size);
    size_t got = size > 0 ? fread(s->data.bytes, 1, (size_t)size, f) : 0;
    Set_Series_Length(s, (int64_t)got);
    // Files whose size the system does not know (under /proc, pipes, devices) report 0 or too
    // little: go on to the end of the data, or to the /part limit. A plain file ends here at
    // once. An endless source (/dev/zero) stops as soon as it passes what a series can hold.
    Byte_Buffer more;
    bool fits = true;
    int64_t cap = MAX_SERIES_BYTES - s->length;  // what the series can still take
    int64_t asked = limit < 0 ? INT64_MAX : limit - s->length;
    int64_t room = asked < cap ? asked : cap;
    if (room > 0 && !feof(f)) {
        int c = fgetc(f);
        if (c != EOF) {
            ungetc(c, f);
            fits = more.Reserve();
            while (fits && (int64_t)more.length < room) {
                size_t want = (size_t)(room - (int64_t)more.length);
                if (want > (1u << 20)) want = 1u << 20;
                size_t n = fread(more.data + more.length, 1, want, f);
                if (n == 0) break;
                more.length += n;
            }
            // a source that still has bytes once the room is full is too large
            if (fits && asked > cap && (int64_t)more.length == cap && fgetc(f) != EOF) fits = false;
        }
    }
    fclose(f);
    if (!fits) return false;
    if (more.length) Append_Bytes(s, more.data, more.length);
    *out = s;
    return true;
}

// One string per line: a carriage return before a line feed is dropped, and a last piece
// without a line feed counts only when it is not empty. The file's series is kept reachable to
// the end: the loop reads its buffer through pointers into its middle while it allocates.
static void Split_Lines(Value *out, const Series *bytes) {
    Series *lines = Make_Series(KIND_CELLS, 16);
    Set_Series(out, TYPE_BLOCK, lines, 0);
    const char *text = (const char *)bytes->data.bytes;
    int32_t start = 0, n = bytes->length;
    for (int32_t i = 0; i < n; i++) {
        if (text[i] != '\n') continue;
        int32_t end = (i > start && text[i - 1] == '\r') ? i - 1 : i;
        Value line;
        Set_String_Len(&line, text + start, (size_t)(end - start));
        Append_Value(lines, &line);
        start = i + 1;
    }
    if (start < n) {
        Value line;
        Set_String_Len(&line, text + start, (size_t)(n - start));
        Append_Value(lines, &line);
    }
    Mem_Keep_Alive(bytes);
}

// Kept out of Read_File: its path buffer would otherwise lie uninitialised in the frame of every
// read, where the collector, which scans the machine stack conservatively, can take a stale
// pointer left there by an earlier call for a live one and keep that call's whole file alive.
[[noreturn]] __attribute__((noinline)) static void Throw_Cannot_Open_Directory(const char *path) {
    char full[PATH_MAX];
    Throw_Error("cannot-open", realpath(path, full) ? full : path);
}

static void Read_File(Value *out, const char *path, Value *args, int count) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (Names_Listing(path)) return Read_Directory(out, path);
        Throw_Cannot_Open_Directory(path);
    }
    int64_t limit = -1, part;
    if (Arg_Flag(args, count, READ_PART) && Arg_Integer(args, count, READ_PART_SIZE, &part))
        limit = part < 0 ? 0 : part;
    bool binary = Arg_Flag(args, count, READ_BINARY);
    bool lines = !binary && Arg_Flag(args, count, READ_LINES);
    Series *s;
    if (!Read_File_Bytes(path, limit, binary || lines ? KIND_BYTES : KIND_TEXT, &s)) return Set_None(out);
    if (lines) return Split_Lines(out, s);
    Set_Series(out, binary ? TYPE_BINARY : TYPE_STRING, s, 0);
}

// Files from this size on are worth clearing the stack after (see Mem_Scrub_Stack).
static const int64_t Scrub_After_Bytes = (int64_t)1 << 20;

void N_read(Value *out, Value *args, int count) {
    Value *source = &args[0];
    const char *text = Path_Text(source);
    if (!text) return Set_None(out);
    if (source->type == TYPE_URL) {
        if (!strncasecmp(text, "dns://", 6)) return Dns_Query(out, text + 6);
        return Http_Get(out, text);
    }
    Read_File(out, text, args, count);
    if (Is_Byte_Series_Type(out->type) && out->series->length >= Scrub_After_Bytes) Mem_Scrub_Stack();
}

// The bytes write puts in the file: formed lines, a string from its index, a binary whole,
// or any other value molded.
static void Bytes_To_Write(const Value *v, Value *args, int count, const uint8_t **bytes, size_t *len) {
    if (Arg_Flag(args, count, WRITE_LINES)) {
        Series *lines = Make_Series(KIND_TEXT, 64);
        int32_t from = v->type == TYPE_BLOCK ? Value_Index_Clamped(v) : 0;
        int32_t to = v->type == TYPE_BLOCK ? v->series->length : 1;
        for (int32_t i = from; i < to; i++) {
            Form_Value(lines, v->type == TYPE_BLOCK ? Cell_At(v->series, i) : v);
            Append_Byte(lines, '\n');
        }
        *bytes = lines->data.bytes;
        *len = (size_t)lines->length;
        return;
    }
    if (v->type == TYPE_STRING || v->type == TYPE_BINARY) {
        int64_t limit = INT64_MAX, part;
        if (Arg_Flag(args, count, WRITE_PART) && Arg_Integer(args, count, WRITE_PART_SIZE, &part))
            limit = part < 0 ? 0 : part;
        // a binary is written whole from its first byte; a string from its index
        int32_t from = v->type == TYPE_STRING ? Value_Index_Clamped(v) : 0;
        int64_t n = v->series->length - from;
        *bytes = v->series->data.bytes + from;
        *len = (size_t)(n > limit ? limit : n);
        return;
    }
    Series *molded = Make_Series(KIND_TEXT, 64);
    Mold_Value(molded, v, true);
    *bytes = molded->data.bytes;
    *len = (size_t)molded->length;
}

void N_write(Value *out, Value *args, int count) {
    const char *path = Path_Text(&args[0]);
    if (!path) return Set_None(out);
    const uint8_t *bytes;
    size_t len;
    Bytes_To_Write(&args[1], args, count, &bytes, &len);
    bool written = Write_Whole_File(path, Arg_Flag(args, count, WRITE_APPEND) ? "ab" : "wb", bytes, len);
    if (len >= Scrub_After_Bytes) Mem_Scrub_Stack();
    if (!written) return Set_None(out);
    *out = args[0];
}

void N_open(Value *out, Value *, int) {
    Context *ctx = Make_Context(Current_Context);
    Value none;
    Set_None(&none);
    static const char *const names[] = {"feel", "spec", "state", "data"};
    for (const char *name : names) Context_Append(ctx, name, &none);
    Set_Object(out, ctx);
}
