// File-system natives: exists?, size?, dir?, make-dir, rename and delete, plus the directory
// listing that read and load give for a directory name. None of them raises an error: a
// failing call has no effect, or answers false or none.
#include "io/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/series.h"
#include "eval/function.h"
#include "io/load.h"

const char *Path_Text(const Value *v) {
    if (!Is_Text_Type(v->type) || !v->series) return nullptr;
    return File_Name_Text(v);
}

void Set_Text_Value(Value *out, int type, const char *text, size_t len) {
    Series *s = Make_Series(KIND_TEXT, (int64_t)len);
    Append_Bytes(s, text, len);
    Set_Series(out, type, s, 0);
}

bool Arg_Flag(const Value *args, int count, int position) {
    return position < count && Value_Is_True(&args[position]);
}

bool Arg_Integer(const Value *args, int count, int position, int64_t *size) {
    if (position >= count || args[position].type != TYPE_INTEGER) return false;
    *size = args[position].integer;
    return true;
}

static bool Stat_Of(const Value *v, struct stat *st) {
    const char *path = Path_Text(v);
    return path && stat(path, st) == 0;
}

void N_exists_q(Value *out, Value *args, int) {
    struct stat st;
    Set_Logic(out, Stat_Of(&args[0], &st));
}

// off_t is 64 bits wide here, so a file past 4 GB reports its true size.
void N_size_q(Value *out, Value *args, int) {
    struct stat st;
    if (Stat_Of(&args[0], &st)) Set_Integer(out, (int64_t)st.st_size);
    else Set_None(out);
}

void N_dir_q(Value *out, Value *args, int) {
    struct stat st;
    Set_Logic(out, Stat_Of(&args[0], &st) && S_ISDIR(st.st_mode));
}

void N_make_dir(Value *out, Value *args, int count) {
    *out = args[0];
    if (args[0].type != TYPE_FILE && args[0].type != TYPE_STRING) return;
    const char *path = Path_Text(&args[0]);
    if (Arg_Flag(args, count, 1)) {
        // every prefix that ends just before a separator, the first character excluded
        // so that a leading "/" does not try to make the root
        std::string prefix(path, strnlen(path, 4095));
        for (size_t i = 1; i < prefix.size(); i++)
            if (prefix[i] == '/' || prefix[i] == '\\') mkdir(prefix.substr(0, i).c_str(), 0777);
    }
    mkdir(path, 0777);
}

void N_rename(Value *out, Value *args, int) {
    *out = args[0];
    if (args[0].type == TYPE_FILE && args[1].type == TYPE_FILE)
        rename(Path_Text(&args[0]), Path_Text(&args[1]));
}

// unlink, not remove: a directory is never taken away by delete.
void N_delete(Value *out, Value *args, int) {
    *out = args[0];
    if (args[0].type == TYPE_FILE) unlink(Path_Text(&args[0]));
}

void Read_Directory(Value *out, const char *path) {
    DIR *dir = opendir(path);
    if (!dir) {
        Set_None(out);
        return;
    }
    Series *list = Make_Series(KIND_CELLS, 16);
    Set_Series(out, TYPE_BLOCK, list, 0);
    std::string base = std::string(path) + "/";
    while (dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
        std::string text = name;
        struct stat st;
        if (stat((base + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) text += '/';
        Value file;
        Set_Text_Value(&file, TYPE_FILE, text.data(), text.size());
        Append_Value(list, &file);
    }
    closedir(dir);
}
