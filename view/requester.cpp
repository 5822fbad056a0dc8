// The file requester's parameter block and request-file. The block is read here and a choice
// written back here; local-request-file (view/display.cpp) hands the block to the dialog of the
// window module, which shows it and passes back the chosen paths.
#include "view/requester.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "core/series.h"
#include "eval/function.h"
#include "io/files.h"
#include "text/mold.h"
#include "view/display.h"

// Cuts of the dialog's texts. Paths are never cut: a cut path names another file, so a path
// longer than the system allows (PATH_MAX) is left out and the dialog chooses for itself.
enum {
    TITLE_LIMIT = 255,
    FILTER_NAME_LIMIT = 127,
    FILTER_PATTERN_LIMIT = 255,
    FILTER_BYTES = 3840,
    PATH_LIMIT = PATH_MAX - 1,
};

// A value as the dialog shows it: the characters of a text value, the form of anything else.
static std::string Request_Text(const Value *v) {
    const char *text = Path_Text(v);
    if (text) return std::string(text, strnlen(text, (size_t)Value_Remaining(v)));
    return Form_To_Text(v);
}

// The text cut to a limit; a cut inside a UTF-8 character moves back to the character's start,
// so UTF-8 text stays UTF-8.
static std::string Cut_Text(const std::string &text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && ((unsigned char)text[cut] & 0xC0) == 0x80) cut--;
    if (cut == limit || (unsigned char)text[cut] < 0xC0) cut = limit;
    return text.substr(0, cut);
}

// A path, or null when it is empty or too long to name a file.
static const char *Path_Or_Null(const std::string &text) {
    return text.empty() || text.size() > PATH_LIMIT ? nullptr : Mem_Strdup(text.c_str());
}

// The value at a 1-based position from the block's index.
static const Value *Position(const Value *block, int n) {
    return Cell_At(block->series, Value_Index_Clamped(block) + n - 1);
}

static const Value *Block_At(const Value *block, int n) {
    const Value *v = Position(block, n);
    return v->type == TYPE_BLOCK ? v : nullptr;
}

static void Read_Filters(const Value *names, const Value *patterns, File_Request *request) {
    int pairs = names && patterns ? std::min(Value_Remaining(names), Value_Remaining(patterns)) : 0;
    request->filter_names = Mem_New<const char *>((size_t)pairs + 1);
    request->filter_patterns = Mem_New<const char *>((size_t)pairs + 1);
    int count = 0;
    size_t used = 0;
    for (int i = 0; i < pairs && used < FILTER_BYTES; i++) {
        std::string name = Cut_Text(Request_Text(Position(names, i + 1)), FILTER_NAME_LIMIT);
        std::string pattern = Cut_Text(Request_Text(Position(patterns, i + 1)), FILTER_PATTERN_LIMIT);
        std::string display = name + " (" + pattern + ")";
        request->filter_names[count] = Mem_Strdup(display.c_str());
        request->filter_patterns[count] = Mem_Strdup(pattern.c_str());
        count++;
        used += display.size() + 1 + pattern.size() + 1;
    }
    if (count == 0) {
        request->filter_names[0] = "All Files (*.*)";
        request->filter_patterns[0] = "*.*";
        count = 1;
    }
    request->filter_count = count;
}

void Read_File_Request(const Value *parms, File_Request *request) {
    *request = File_Request{};
    request->title = "Select a File:";
    int length = parms->type == TYPE_BLOCK ? Value_Remaining(parms) : 0;
    if (length >= 4) {
        request->title = Mem_Strdup(Cut_Text(Request_Text(Position(parms, 1)), TITLE_LIMIT).c_str());
        request->directory = Path_Or_Null(Request_Text(Position(parms, 3)));
        const Value *files = Block_At(parms, 4);
        if (files && Value_Remaining(files) > 0) request->file_name = Path_Or_Null(Request_Text(Position(files, 1)));
    }
    Read_Filters(length >= 5 ? Block_At(parms, 5) : nullptr, length >= 6 ? Block_At(parms, 6) : nullptr, request);
    request->only = length >= 7 && Value_Is_True(Position(parms, 7));
    request->save = length >= 8 && Value_Is_True(Position(parms, 8));
}

// The folder of the choice: for one file its path up to and including the last slash ("./"
// when it has none); for several, the folder they were chosen in, without a closing slash.
static std::string Chosen_Folder(const char *const *paths, int count) {
    const char *slash = strrchr(paths[0], '/');
    if (!slash) return "./";
    size_t end = (size_t)(slash - paths[0]);
    if (count == 1 || end == 0) end++;
    return std::string(paths[0], end);
}

void Store_Chosen_Files(Value *parms, const char *const *paths, int count) {
    if (parms->type != TYPE_BLOCK || count < 1) return;
    Value folder, files, file;
    std::string text = Chosen_Folder(paths, count);
    Set_Text_Value(&folder, TYPE_FILE, text.data(), text.size());
    Set_Block(&files);
    for (int i = 0; i < count; i++) {
        Set_Text_Value(&file, TYPE_FILE, paths[i], strlen(paths[i]));
        Append_Value(files.series, &file);
    }
    // a block too short for the two positions grows to hold them, so the choice is not lost
    Series *s = parms->series;
    int32_t at = Value_Index_Clamped(parms);
    Value none;
    Set_None(&none);
    while (s->length < at + 4) Append_Value(s, &none);
    *Cell_At(s, at + 2) = folder;
    *Cell_At(s, at + 3) = files;
}

// --- request-file ------------------------------------------------------------------------------

enum { ARG_TITLE, ARG_TITLE_LINE, ARG_FILE, ARG_NAME, ARG_FILTER, ARG_FILT, ARG_KEEP, ARG_ONLY, ARG_PATH, ARG_SAVE };

static void Append_Text_Value(Series *block, int type, const char *text) {
    Value v;
    Set_Text_Value(&v, type, text, strlen(text));
    Append_Value(block, &v);
}

static void Append_Flag(Series *block, bool flag) {
    Value v;
    if (flag) Set_Logic(&v, true);
    else Set_None(&v);
    Append_Value(block, &v);
}

// The one pattern of the filter: a string, the first value of a non-empty block, else "*.*".
static void Filter_Pattern(Value *out, const Value *args, int count) {
    const Value *filt = &args[ARG_FILT];
    if (Arg_Flag(args, count, ARG_FILTER) && filt->type == TYPE_STRING) *out = *filt;
    else if (Arg_Flag(args, count, ARG_FILTER) && filt->type == TYPE_BLOCK && Value_Remaining(filt) > 0)
        *out = *Position(filt, 1);
    else Set_Text_Value(out, TYPE_STRING, "*.*", 3);
}

void N_request_file(Value *out, Value *args, int count) {
    bool only = Arg_Flag(args, count, ARG_ONLY);
    Value parms, list, names, patterns, pattern;
    Set_Block(&parms);
    Series *p = parms.series;
    if (Arg_Flag(args, count, ARG_TITLE) && args[ARG_TITLE_LINE].type == TYPE_STRING)
        Append_Value(p, &args[ARG_TITLE_LINE]);
    else Append_Text_Value(p, TYPE_STRING, "Select a File:");
    Append_Text_Value(p, TYPE_STRING, "Select");
    Append_Text_Value(p, TYPE_FILE, ".");
    const Value *name = &args[ARG_NAME];
    if (Arg_Flag(args, count, ARG_FILE) && name->type == TYPE_BLOCK) list = *name;
    else {
        Set_Block(&list);
        if (Arg_Flag(args, count, ARG_FILE) && name->type == TYPE_FILE) Append_Value(list.series, name);
    }
    Append_Value(p, &list);
    Set_Block(&names);
    Append_Text_Value(names.series, TYPE_STRING, "All Files");
    Append_Value(p, &names);
    Set_Block(&patterns);
    Filter_Pattern(&pattern, args, count);
    Append_Value(patterns.series, &pattern);
    Append_Value(p, &patterns);
    Append_Flag(p, only);
    Append_Flag(p, Arg_Flag(args, count, ARG_SAVE));

    Value chosen;
    N_local_request_file(&chosen, &parms, 1);
    Set_None(out);
    if (chosen.type != TYPE_LOGIC || !chosen.logic) return;
    const Value *files = Position(&parms, 4);
    if (!only) *out = *files;
    else if (files->type == TYPE_BLOCK && Value_Remaining(files) > 0) *out = *Position(files, 1);
}
