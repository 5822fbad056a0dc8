// Script loading: files are read whole and scanned; a leading "TOVRA [...]" header is
// removed and may be recorded in system/script. Also the natives load, save and do, and the
// writing of whole files that save and write share. Loading stands above the evaluator.
#include "io/load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include "core/context.h"
#include "core/hooks.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "io/files.h"
#include "text/mold.h"
#include "text/scan.h"


bool Read_Whole_File(const char *path, Value *out) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return false;
    }
    Series *s = Make_Series(KIND_BYTES, st.st_size > 0 ? st.st_size : 64);
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) Append_Bytes(s, buf, n);
    fclose(f);
    Set_Series(out, TYPE_BINARY, s, 0);
    return true;
}

const char *File_Name_Text(const Value *v) {
    const char *text = Text_At(v->series, Value_Index_Clamped(v));
    size_t len = (size_t)Value_Remaining(v);
    if (memchr(text, 0, len)) {
        // the system would see the name cut at the NUL and act on another file
        Series *shown = Make_Series(KIND_TEXT, (int64_t)len + 8);
        Mold_Value(shown, v, true);
        Throw_Error("cannot-open", Text_At(shown, 0), "the name holds a NUL byte");
    }
    return text;
}

// Writes the bytes into an open file, going on after interruptions and short writes.
static bool Write_All(int fd, const void *bytes, size_t len) {
    const char *p = static_cast<const char *>(bytes);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= (size_t)n;
    }
    return true;
}

// Appends, devices and pipes, and files in folders where nothing new can be made, are written
// where they are.
static bool Write_In_Place(const char *path, const char *mode, const void *bytes, size_t len) {
    FILE *f = fopen(path, mode);
    if (!f) return false;
    // A full device or a lost disk shows up at the write or only at the close, when the
    // buffered bytes reach the system.
    bool written = fwrite(bytes, 1, len, f) == len && fflush(f) == 0;
    int error = errno;
    if (fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) Throw_Error("write-error", path, strerror(error));
    return true;
}

// A regular file is replaced whole: the bytes go into a new file beside it, which takes the old
// one's place by a rename once every byte is written and the file closed. A full disk or a
// file-size limit then leaves the old content as it was. A symbolic link is written through to
// the file it names; the new file keeps the old one's permissions (and owner, where allowed).
bool Write_Whole_File(const char *path, const char *mode, const void *bytes, size_t len) {
    // past a file-size limit the system would end the process; an error the script can catch is
    // better, and the write then fails with EFBIG
    static bool limit_signal_ignored = (signal(SIGXFSZ, SIG_IGN), true);
    (void)limit_signal_ignored;
    if (strcmp(mode, "wb") != 0) return Write_In_Place(path, mode, bytes, len);
    char resolved[PATH_MAX];
    std::string target = path;
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (!realpath(path, resolved)) return Write_In_Place(path, mode, bytes, len);
        target = resolved;
    }
    bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return Write_In_Place(path, mode, bytes, len);
    // a file the process may not write is not replaced behind its back
    if (exists && access(target.c_str(), W_OK) != 0) return false;
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "." + name.substr(0, 200) + ".tovra-XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return Write_In_Place(path, mode, bytes, len);
    if (exists) {
        if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool written = Write_All(fd, bytes, len);
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temp.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        Throw_Error("write-error", path, strerror(error));
    }
    return true;
}

void Read_Source_File(Value *out, const char *path, Value *header) {
    Value bytes;
    bool opened = false;
    // A source larger than memory or than one series (a huge file, a device that never ends)
    // is an error naming the file, as catchable as any other, never an abort.
    try {
        opened = Read_Whole_File(path, &bytes);
        if (opened) {
            Series *s = bytes.series;
            const char *text = (const char *)s->data.bytes;
            size_t len = strnlen(text, (size_t)s->length);
            if (header && len >= 2 && text[0] == '#' && text[1] == '!') {
                // a program's "#!/usr/bin/env tovra-view" line is for the shell, not for the scanner
                const char *eol = (const char *)memchr(text, '\n', len);
                size_t skip = eol ? (size_t)(eol - text) : len;
                text += skip;
                len -= skip;
            }
            Scan_Source(out, text, len, header);
        }
    } catch (std::bad_alloc &) {
        Set_None(&bytes);
        if (header) Set_None(header);
        Throw_Error("out-of-memory", path);
    }
    if (!opened) {
        if (header) Set_None(header);
        Throw_Error("cannot-open", path);
    }
}

void Set_Script_Header(const Value *header) {
    Value *sys = Find_Word(Root_Context, "system");
    if (!sys || sys->type != TYPE_OBJECT) return;
    Value *script = Find_Word(sys->context, "script");
    if (!script || script->type != TYPE_OBJECT) return;
    Context *ctx = script->context;
    Set_Or_Add(ctx, "header", header);
    Value title;
    Set_None(&title);
    if (Is_Block_Type(header->type)) {
        Series *h = header->series;
        for (int32_t i = Value_Index_Clamped(header); i + 1 < h->length; i++) {
            Value *w = Cell_At(h, i), *next = Cell_At(h, i + 1);
            if (w->type == TYPE_SET_WORD && !strcasecmp(Word_Name(w), "title") &&
                (next->type == TYPE_STRING || next->type == TYPE_FILE || next->type == TYPE_URL))
                title = *next;
        }
    }
    if (title.type == TYPE_NONE) Set_String(&title, "Untitled");
    Set_Or_Add(ctx, "title", &title);
}

void Do_String(Value *out, const char *text) {
    Value block;
    Scan_Source(&block, text, strlen(text));
    Do_Block(out, &block);
}

void Do_File(Value *out, const char *path) {
    Value block;
    Read_Source_File(&block, path, nullptr);
    Do_Block(out, &block);
}

// A scanned block of exactly one value gives that value.
static void One_Value_Rule(Value *out, const Value *block) {
    if (block->series->length == 1) *out = *Cell_At(block->series, 0);
    else *out = *block;
}

static bool Refinement_Set(Value *args, const char *name) {
    if (!Current_Native) return false;
    int slot = Refinement_Slot(Current_Native, name);
    return slot >= 0 && Value_Is_True(&args[slot]);
}

static const char *Text_Of(const Value *v) { return Text_At(v->series, Value_Index_Clamped(v)); }

void N_load(Value *out, Value *args, int) {
    Value *v = &args[0];
    if ((v->type == TYPE_STRING || v->type == TYPE_FILE) && Refinement_Set(args, "library")) {
        Hooks.load_library(out, File_Name_Text(v));
        return;
    }
    Value block;
    if (v->type == TYPE_STRING) {
        const char *t = Text_Of(v);
        Scan_Source(&block, t, strlen(t));
        One_Value_Rule(out, &block);
        return;
    }
    if (v->type == TYPE_BINARY) {
        Series *s = v->series;
        if (Hooks.decode_image(out, s->data.bytes, (size_t)s->length)) return;
        size_t len = strnlen((const char *)s->data.bytes, (size_t)s->length);
        Scan_Source(&block, (const char *)s->data.bytes, len);
        One_Value_Rule(out, &block);
        return;
    }
    if (v->type == TYPE_FILE) {
        const char *path = File_Name_Text(v);
        struct stat st;
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            size_t n = strlen(path);
            if ((n && (path[n - 1] == '/' || path[n - 1] == '\\')) || !strcmp(path, ".") || !strcmp(path, "..")) {
                Read_Directory(out, path);
                return;
            }
            char full[PATH_MAX];
            Throw_Error("cannot-open", realpath(path, full) ? full : path);
        }
        Value bytes;
        if (Read_Whole_File(path, &bytes) &&
            Hooks.decode_image(out, bytes.series->data.bytes, (size_t)bytes.series->length))
            return;
        Read_Source_File(&block, path, nullptr);
        One_Value_Rule(out, &block);
        return;
    }
    *out = *v;
}

static bool Ends_With_Png(const char *path) {
    size_t n = strlen(path);
    return n >= 4 && !strcasecmp(path + n - 4, ".png");
}

void N_save(Value *out, Value *args, int) {
    *out = args[0];
    if (!Has_Series(args[0].type)) return;
    const char *path = File_Name_Text(&args[0]);
    Value *v = &args[1];
    if (v->type == TYPE_IMAGE && v->image && (Ends_With_Png(path) || Refinement_Set(args, "png"))) {
        if (!Hooks.write_png(path, v)) Throw_Error("write-error", path, "the image cannot be encoded as PNG");
        return;
    }
    Series *text = Make_Series(KIND_TEXT, 64);
    if (v->type == TYPE_STRING) {
        Append_Bytes(text, Text_Of(v), (size_t)Value_Remaining(v));
    } else if (v->type == TYPE_BLOCK) {
        for (int32_t i = Value_Index_Clamped(v); i < v->series->length; i++) {
            if (i > Value_Index_Clamped(v)) Append_Byte(text, ' ');
            Mold_Value(text, Cell_At(v->series, i), true);
        }
    } else {
        Mold_Value(text, v, true);
    }
    if (!Write_Whole_File(path, "wb", text->data.bytes, (size_t)text->length)) Throw_Error("cannot-open", path);
}

// --- do: strings, files, blocks and functions ----------------------------------------------------------------------------

// Calls a function with no arguments; its argument cells are all none!, so a handler that
// reads a fixed position still finds a cell there.
static __attribute__((noinline)) void Call_Without_Arguments(Value *out, Function_Record *f) {
    Value cells[ARG_SLOTS];
    memset(cells, 0, sizeof cells);
    Call_Function(out, f, cells, 0);
}

void N_do(Value *out, Value *args, int) {
    Value v = args[0];
    switch (v.type) {
    case TYPE_STRING:
        Do_String(out, Text_At(v.series, Value_Index_Clamped(&v)));
        return;
    case TYPE_BLOCK:
    case TYPE_PAREN:
        Do_Block(out, &v);
        return;
    case TYPE_FILE:
        Do_File(out, File_Name_Text(&v));
        return;
    case TYPE_FUNCTION:
    case TYPE_NATIVE:
    case TYPE_ROUTINE:
        Call_Without_Arguments(out, v.func);
        return;
    default:
        *out = v;
        return;
    }
}
