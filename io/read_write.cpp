// read and write: whole files moved between disk and values in one call, directory
// listings, dns:// and http(s):// sources handed to their schemes, and the open stub.
// Failures give none; the one error is a directory named without its trailing separator.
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
#include "core/series.h"
#include "eval/error.h"
#include "host/natives.h"
#include "io/dns.h"
#include "io/files.h"
#include "io/http.h"
#include "text/load.h"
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

// Reads up to limit bytes (negative: the whole file) into a new series of the given kind;
// false when the file cannot be opened or is too large to hold.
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
    // Files whose size the system does not know (under /proc, pipes) report 0 or too little:
    // go on to the end of the data, or to the /part limit. A plain file ends here at once.
    char chunk[65536];
    while (limit < 0 || s->length < limit) {
        size_t want = sizeof chunk;
        if (limit >= 0 && (int64_t)want > limit - s->length) want = (size_t)(limit - s->length);
        if ((int64_t)s->length + (int64_t)want > MAX_SERIES_BYTES) break;
        size_t n = fread(chunk, 1, want, f);
        if (n == 0) break;
        Append_Bytes(s, chunk, n);
    }
    fclose(f);
    *out = s;
    return true;
}

// One string per line: a carriage return before a line feed is dropped, and a last piece
// without a line feed counts only when it is not empty.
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
}

static void Read_File(Value *out, const char *path, Value *args, int count) {
    struct stat st;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (Names_Listing(path)) return Read_Directory(out, path);
        char full[PATH_MAX];
        Throw_Error("cannot-open", realpath(path, full) ? full : path);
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

void N_read(Value *out, Value *args, int count) {
    Value *source = &args[0];
    const char *text = Path_Text(source);
    if (!text) return Set_None(out);
    if (source->type == TYPE_URL) {
        if (!strncasecmp(text, "dns://", 6)) return Dns_Query(out, text + 6);
        return Http_Get(out, text);
    }
    Read_File(out, text, args, count);
}

static bool Write_All(FILE *f, const void *bytes, size_t len) { return fwrite(bytes, 1, len, f) == len; }

static void Write_Formed_Line(FILE *f, const Value *v) {
    Series *line = Make_Series(KIND_TEXT, 64);
    Form_Value(line, v);
    Append_Byte(line, '\n');
    Write_All(f, line->data.bytes, (size_t)line->length);
}

static void Write_Value(FILE *f, const Value *v, Value *args, int count) {
    if (Arg_Flag(args, count, WRITE_LINES)) {
        if (v->type != TYPE_BLOCK) return Write_Formed_Line(f, v);
        for (int32_t i = Value_Index_Clamped(v); i < v->series->length; i++)
            Write_Formed_Line(f, Cell_At(v->series, i));
        return;
    }
    int64_t limit = INT64_MAX, part;
    if (Arg_Flag(args, count, WRITE_PART) && Arg_Integer(args, count, WRITE_PART_SIZE, &part))
        limit = part < 0 ? 0 : part;
    if (v->type == TYPE_STRING || v->type == TYPE_BINARY) {
        // a binary is written whole from its first byte; a string from its index
        int32_t from = v->type == TYPE_STRING ? Value_Index_Clamped(v) : 0;
        int64_t len = v->series->length - from;
        if (len > limit) len = limit;
        Write_All(f, v->series->data.bytes + from, (size_t)len);
        return;
    }
    Series *molded = Make_Series(KIND_TEXT, 64);
    Mold_Value(molded, v, true);
    Write_All(f, molded->data.bytes, (size_t)molded->length);
}

void N_write(Value *out, Value *args, int count) {
    const char *path = Path_Text(&args[0]);
    FILE *f = path ? fopen(path, Arg_Flag(args, count, WRITE_APPEND) ? "ab" : "wb") : nullptr;
    if (!f) return Set_None(out);
    // the file is closed even when forming a value raises an error
    try {
        Write_Value(f, &args[1], args, count);
    } catch (...) {
        fclose(f);
        throw;
    }
    fclose(f);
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
