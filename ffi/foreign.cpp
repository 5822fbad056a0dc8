// Shared libraries on dlopen (load/library and free), the table of C type names, and the
// conversions of values into C integers, doubles and addresses used by struct fields and
// routine arguments alike.
#include "ffi/foreign.h"

#include "ffi/c_values.h"

#include <dlfcn.h>
#include <errno.h>
#include <strings.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/series.h"
#include "eval/convert.h"
#include "eval/error.h"
#include "core/arith.h"

// --- type names -----------------------------------------------------------------------------

struct C_Type_Name {
    const char *name;
    int32_t ctype;
};

static const C_Type_Name C_Type_Names[] = {
    {"integer!", C_INT}, {"integer", C_INT}, {"int", C_INT}, {"int32", C_INT}, {"word", C_INT},
    {"long", C_LONG}, {"int64", C_LONG},
    {"char!", C_CHAR}, {"char", C_CHAR}, {"byte", C_CHAR}, {"int8", C_CHAR},
    {"logic!", C_LOGIC}, {"logic", C_LOGIC}, {"bool", C_LOGIC}, {"boolean", C_LOGIC},
    {"string!", C_STRING}, {"string", C_STRING}, {"file!", C_STRING}, {"c-string", C_STRING},
    {"decimal!", C_DOUBLE}, {"decimal", C_DOUBLE}, {"double", C_DOUBLE},
    {"float", C_FLOAT},
    {"pair!", C_PAIR}, {"pair", C_PAIR},
    {"struct!", C_STRUCT}, {"struct", C_STRUCT},
    {"pointer", C_POINTER}, {"binary!", C_POINTER}, {"binary", C_POINTER},
    {"uint8", C_UINT8}, {"uint16", C_UINT16}, {"uint32", C_UINT32}, {"uint64", C_UINT64},
    {"callback", C_CALLBACK},
    {"struct-value", C_STRUCT_VALUE},
};

int32_t C_Type_Of(const Value *type_block, const char **name) {
    *name = nullptr;
    if (!Is_Block_Type(type_block->type) || Value_Remaining(type_block) < 1) return C_UNKNOWN;
    return C_Type_Named(Cell_At(type_block->series, Value_Index_Clamped(type_block)), name);
}

int32_t C_Type_Named(const Value *first, const char **name) {
    *name = nullptr;
    if (first->type == TYPE_STRING) *name = Text_At(first->series, Value_Index_Clamped(first));
    else if (first->type == TYPE_WORD || first->type == TYPE_LIT_WORD) *name = Word_Name(first);
    else if (first->type == TYPE_DATATYPE) *name = Type_Code_Name(first->datatype);
    else if (first->type == TYPE_STRUCT) *name = "struct!";
    if (!*name) return C_UNKNOWN;
    for (const C_Type_Name &t : C_Type_Names)
        if (strcasecmp(t.name, *name) == 0) return t.ctype;
    return C_UNKNOWN;
}

// --- conversions ---------------------------------------------------------------------------

int64_t Foreign_Integer(const Value *v) {
    switch (v->type) {
    case TYPE_LOGIC: return v->logic ? 1 : 0;
    case TYPE_INTEGER: return v->integer;
    case TYPE_DECIMAL: return Truncate_To_Int64(v->decimal);
    case TYPE_CHAR: return v->chr;
    default: return 0;
    }
}

double Foreign_Double(const Value *v) {
    if (v->type == TYPE_DECIMAL) return v->decimal;
    if (v->type == TYPE_INTEGER) return (double)v->integer;
    return 0.0;
}

void *Foreign_Address(const Value *v, void **keep) {
    *keep = nullptr;
    if (v->type == TYPE_INTEGER) return (void *)(intptr_t)v->integer;
    if (v->type == TYPE_STRUCT && v->foreign) {
        *keep = v->foreign;
        return v->foreign->data;
    }
    if (Is_Byte_Series_Type(v->type)) {
        *keep = v->series;
        return Bytes_At(v->series, Value_Index_Clamped(v));
    }
    if (v->type == TYPE_ROUTINE) {
        *keep = v->func;
        return Routine_Entry(v);
    }
    return nullptr;
}

// --- memory at C addresses ------------------------------------------------------------------

// The kernel copies the bytes and answers EFAULT for an address that is not mapped as asked,
// where touching it would end the process. Where the call is not allowed, the copy is direct.
static bool Copy_Checked(void *to, const void *from, size_t n, bool writing) {
    if (n == 0) return true;
    if (!from || !to) return false;
    struct iovec local = {writing ? const_cast<void *>(from) : to, n};
    struct iovec remote = {writing ? to : const_cast<void *>(from), n};
    static pid_t self = getpid();
    ssize_t done = writing ? process_vm_writev(self, &local, 1, &remote, 1, 0)
                           : process_vm_readv(self, &local, 1, &remote, 1, 0);
    if (done == (ssize_t)n) return true;
    if (done < 0 && (errno == ENOSYS || errno == EPERM)) {
        memcpy(to, from, n);
        return true;
    }
    return false;
}

bool Safe_Read(void *to, const void *address, size_t n) { return Copy_Checked(to, address, n, false); }
bool Safe_Write(void *address, const void *from, size_t n) { return Copy_Checked(address, from, n, true); }

// Read a page at most at a time, so a text that ends just before unmapped memory is whole.
bool Safe_String(Value *out, const void *address) {
    if (!address) {
        Set_None(out);
        return true;
    }
    Series *s = Make_Series(KIND_TEXT, 64);
    const char *p = static_cast<const char *>(address);
    char chunk[4096];
    for (;;) {
        size_t room = 4096 - ((uintptr_t)p & 4095);
        if (!Safe_Read(chunk, p, room)) return false;
        size_t len = strnlen(chunk, room);
        Append_Bytes(s, chunk, len);
        if (len < room) break;
        p += room;
    }
    Set_Series(out, TYPE_STRING, s, 0);
    return true;
}

// --- libraries -----------------------------------------------------------------------------

Foreign_Record *Live_Library(const Value *v) {
    if (v->type != TYPE_LIBRARY || !v->foreign || v->foreign->kind != FOREIGN_LIBRARY) return nullptr;
    return v->foreign->handle ? v->foreign : nullptr;
}

// A name without a dot is also tried as lib<name>.so and <name>.so.
void Load_Library(Value *out, const char *name) {
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle && !strchr(name, '.')) {
        char alt[512];
        snprintf(alt, sizeof alt, "lib%s.so", name);
        handle = dlopen(alt, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            snprintf(alt, sizeof alt, "%s.so", name);
            handle = dlopen(alt, RTLD_NOW | RTLD_LOCAL);
        }
    }
    if (!handle) Throw_Error("cannot-open", name);
    Foreign_Record *lib = Mem_New<Foreign_Record>();
    lib->kind = FOREIGN_LIBRARY;
    lib->handle = handle;
    lib->name = Mem_Strdup(name);
    Clear_Value(out);
    out->type = TYPE_LIBRARY;
    out->foreign = lib;
}

// Other copies of the value keep the record, now without a handle: routines made from it
// refuse to run instead of jumping into code that may no longer be mapped.
void Free_Library(Value *library) {
    Foreign_Record *lib = library->foreign;
    if (lib && lib->kind == FOREIGN_LIBRARY && lib->handle) {
        dlclose(lib->handle);
        lib->handle = nullptr;
    }
    library->foreign = nullptr;
}
