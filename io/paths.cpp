// File-name natives: conversion between "/" and "\" names, clean-path, split-path, dirize
// and suffix?. They work on the text alone (clean-path also asks for the current directory)
// and never touch the file system otherwise.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/series.h"
#include "eval/function.h"
#include "io/files.h"

static bool Is_File_Or_String(const Value *v) { return v->type == TYPE_FILE || v->type == TYPE_STRING; }

// The text from the index, cut at an embedded NUL.
static std::string Text_From_Index(const Value *v) {
    // The index is clamped, and strnlen never looks past the remaining length, so the copy stops
    // at the first NUL or at the series end, whichever comes first.
    const char *t = Text_At(v->series, Value_Index_Clamped(v));
    return std::string(t, strnlen(t, (size_t)Value_Remaining(v)));
}

// Every occurrence is replaced, and the caller picks the result type: to-local gives a string, so
// "a/b" becomes "a\b", while to-tovra gives a file.
static void Swap_Separators(Value *out, const Value *v, char from, char to, int type) {
    std::string text = Text_From_Index(v);
    for (char &c : text)
        if (c == from) c = to;
    Set_Text_Value(out, type, text.data(), text.size());
}

void N_to_local_file(Value *out, Value *args, int) {
    if (Is_File_Or_String(&args[0])) Swap_Separators(out, &args[0], '/', '\\', TYPE_STRING);
    else *out = args[0];
}

void N_to_tovra_file(Value *out, Value *args, int) {
    if (Is_File_Or_String(&args[0])) Swap_Separators(out, &args[0], '\\', '/', TYPE_FILE);
    else *out = args[0];
}

// At most 256 parts are kept, each cut to 255 bytes, and the joined name is cut to 4095 bytes.
enum { MAX_CLEAN_PARTS = 256, MAX_PART_LENGTH = 255, MAX_NAME_LENGTH = 4095 };

void N_clean_path(Value *out, Value *args, int) {
    if (!Is_File_Or_String(&args[0])) {
        *out = args[0];
        return;
    }
    std::string text = Text_From_Index(&args[0]);
    // An empty or relative name is joined to the current directory; if getcwd fails, the argument
    // comes back unchanged.
    if (text.empty() || text[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            *out = args[0];
            return;
        }
        text = std::string(cwd) + "/" + text;
    }
    std::vector<std::string> kept;
    size_t start = 0;
    // The loop runs while start <= size so the piece after the last slash is seen. Empty and "."
    // pieces are skipped, so "/a/./b/../c" keeps a, then b, pops b, then keeps c, giving "/a/c".
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // ".." at the root has nothing to pop and is dropped, so "/../x" gives "/x".
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        // Parts beyond 256 are dropped, yet a later ".." still pops a kept part.
        if (kept.size() < MAX_CLEAN_PARTS) kept.push_back(part.substr(0, MAX_PART_LENGTH));
    }
    std::string result;
    for (auto &part : kept) {
        result += '/';
        result += part;
    }
    // When every part was removed, the result is the root "/".
    if (result.empty()) result.push_back('/');
    if (result.size() > MAX_NAME_LENGTH) result.resize(MAX_NAME_LENGTH);
    Set_Text_Value(out, TYPE_FILE, result.data(), result.size());
}

void N_split_path(Value *out, Value *args, int) {
    // The result is always a two-cell block; a value that is neither file nor string leaves it
    // empty.
    Series *pair = Make_Series(KIND_CELLS, 2);
    Set_Series(out, TYPE_BLOCK, pair, 0);
    if (!Is_File_Or_String(&args[0])) return;
    std::string text = Text_From_Index(&args[0]);
    size_t slash = text.rfind('/');
    Value dir, last;
    // "b.txt" splits into "./" and "b.txt"; "a/b.txt" into "a/" and "b.txt"; "a/" into "a/" and an
    // empty file. Only the directory part is capped.
    if (slash == std::string::npos) {
        Set_Text_Value(&dir, TYPE_FILE, "./", 2);
        Set_Text_Value(&last, TYPE_FILE, text.data(), text.size());
    } else {
        size_t dir_len = slash + 1 > MAX_NAME_LENGTH ? MAX_NAME_LENGTH : slash + 1;
        Set_Text_Value(&dir, TYPE_FILE, text.data(), dir_len);
        Set_Text_Value(&last, TYPE_FILE, text.data() + slash + 1, text.size() - slash - 1);
    }
    Append_Value(pair, &dir);
    Append_Value(pair, &last);
}

enum { MAX_DIRIZE_LENGTH = 4090 };

void N_dirize(Value *out, Value *args, int) {
    Value *v = &args[0];
    if (v->type != TYPE_FILE && v->type != TYPE_URL && v->type != TYPE_STRING) {
        *out = *v;
        return;
    }
    std::string text = Text_From_Index(v);
    // Cutting before appending the slash keeps the result at most 4091 bytes, and the input type
    // is kept.
    if (text.size() > MAX_DIRIZE_LENGTH) text.resize(MAX_DIRIZE_LENGTH);
    if (text.empty() || text.back() != '/') text += '/';
    Set_Text_Value(out, v->type, text.data(), text.size());
}

// Walks back from the end: a dot met before any slash starts the suffix.
void N_suffix_q(Value *out, Value *args, int) {
    Value *v = &args[0];
    Set_None(out);
    if (v->type != TYPE_FILE && v->type != TYPE_URL && v->type != TYPE_STRING) return;
    std::string text = Text_From_Index(v);
    // "a.tar.gz" gives ".gz" and "dir.x/file" gives none; the suffix is always a file, even for a
    // string or URL.
    for (size_t i = text.size(); i-- > 0;) {
        if (text[i] == '/') return;
        if (text[i] == '.') {
            Set_Text_Value(out, TYPE_FILE, text.data() + i, text.size() - i);
            return;
        }
    }
}
