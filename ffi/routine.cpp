// routine!: make routine! looks the export up with dlsym and prepares a libffi call
// interface from the declared types once; each call converts its arguments by those types,
// calls through libffi and converts the result by the declared result type. Structs travel by
// value where [struct-value [spec]] is declared; errors raised in callbacks during the call are
// raised here once C has returned.
#include "ffi/routine.h"

#include <dlfcn.h>
#include <ffi.h>
#include <strings.h>

#include <cstring>

#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "ffi/c_values.h"
#include "ffi/callback.h"
#include "ffi/foreign.h"
#include "ffi/struct.h"
#include "text/mold.h"

struct Routine_Record {
    Foreign_Record *library;
    const char *name;
    void *entry;
    int32_t arg_count;
    Declared_Type args[MAX_FOREIGN_ARGS];
    const char *arg_names[MAX_FOREIGN_ARGS];
    Callback_Record *closures[MAX_FOREIGN_ARGS];  // per callback argument, the closure last made
    Declared_Type result;
    Foreign_Record *prototype;  // the struct a [struct! [spec]] result is copied into
    int32_t has_struct_value;   // an argument or the result is a struct passed by value
    ffi_type *arg_ffi[MAX_FOREIGN_ARGS];
    ffi_cif cif;
};

static bool Is_Return_Word(const Value *v) {
    return v->type == TYPE_SET_WORD && strcasecmp(Word_Name(v), "return") == 0;
}

// The parameter tables of a routine: its argument names, all evaluated.
static Param_Tables *Routine_Params(const char **names, const uint32_t *syms, int n) {
    Param_Tables *p = Mem_New<Param_Tables>();
    p->param_count = n;
    p->param_names = Mem_New<const char *>(n ? n : 1);
    p->param_syms = static_cast<uint32_t *>(Mem_Alloc_Atomic(sizeof(uint32_t) * (n ? n : 1)));
    p->param_kinds = static_cast<int32_t *>(Mem_Alloc(sizeof(int32_t) * (n ? n : 1)));
    for (int i = 0; i < n; i++) {
        p->param_names[i] = names[i];
        p->param_syms[i] = syms[i];
    }
    p->ref_names = p->ref_arg_names = p->local_names = Mem_New<const char *>(1);
    p->ref_syms = p->ref_arg_syms = p->local_syms = static_cast<uint32_t *>(Mem_Alloc(sizeof(uint32_t)));
    p->ref_arg_counts = p->ref_arg_kinds = static_cast<int32_t *>(Mem_Alloc(sizeof(int32_t)));
    return p;
}

void Make_Routine(Value *out, const Value *spec, const Value *library, const char *name) {
    Foreign_Record *lib = Live_Library(library);
    if (!lib) Throw_Error("invalid-arg", "library!");
    if (spec->type != TYPE_BLOCK) Throw_Error("invalid-arg", "routine!");
    void *entry = dlsym(lib->handle, name);
    if (!entry) Throw_Error("cannot-open", name);

    Routine_Record *r = Mem_New<Routine_Record>();
    r->library = lib;
    r->name = Mem_Strdup(name);
    r->entry = entry;
    r->result.ctype = NO_RESULT;
    uint32_t syms[MAX_FOREIGN_ARGS];
    Series *s = spec->series;
    for (int32_t i = Value_Index_Clamped(spec); i + 1 < s->length; i++) {
        const Value *item = Cell_At(s, i), *types = Cell_At(s, i + 1);
        if (types->type != TYPE_BLOCK) continue;
        if ((item->type == TYPE_WORD || item->type == TYPE_LIT_WORD)) {
            if (r->arg_count < MAX_FOREIGN_ARGS) {
                r->arg_names[r->arg_count] = Word_Name(item);
                syms[r->arg_count] = item->sym;
                r->args[r->arg_count] = Read_Declared_Type(types, Word_Name(item));
                r->arg_count++;
            }
            i++;
        } else if (Is_Return_Word(item)) {
            r->result = Read_Declared_Type(types, "return");
            if (r->result.ctype == C_STRUCT) r->prototype = r->result.layout;
            i++;
        }
    }
    for (int i = 0; i < r->arg_count; i++) {
        r->arg_ffi[i] = Declared_Ffi_Type(&r->args[i], r->arg_names[i]);
        if (r->args[i].ctype == C_STRUCT_VALUE) r->has_struct_value = 1;
    }
    if (r->result.ctype == C_STRUCT_VALUE) r->has_struct_value = 1;
    if (ffi_prep_cif(&r->cif, FFI_DEFAULT_ABI, (unsigned)r->arg_count, Declared_Ffi_Type(&r->result, "return"),
                     r->arg_ffi) != FFI_OK)
        Throw_Error("invalid-arg", "routine!");

    Function_Record *f = Mem_New<Function_Record>();
    f->refcount = 1;
    f->native_index = -1;
    f->is_routine = 1;
    f->routine = r;
    f->spec = *spec;
    Set_Block(&f->body);
    f->params = Routine_Params(r->arg_names, syms, r->arg_count);
    f->slot_total = r->arg_count;
    Clear_Value(out);
    out->type = TYPE_ROUTINE;
    out->func = f;
}

void *Routine_Entry(const Value *v) {
    if (v->type != TYPE_ROUTINE || !v->func || !v->func->is_routine) return nullptr;
    Routine_Record *r = static_cast<Routine_Record *>(v->func->routine);
    return r->library->handle ? r->entry : nullptr;
}

// --- calls ---------------------------------------------------------------------------------

// A struct passed by value: the bytes of a struct! of the declared size (a checked view's read
// safely), or a binary of that size.
static void *Struct_Argument(const Declared_Type *t, const Value *v, const char *param) {
    size_t size = (size_t)t->layout->size;
    if (v->type == TYPE_STRUCT && v->foreign && (size_t)v->foreign->size == size) {
        if (!v->foreign->checked) return v->foreign->data;
        void *copy = Mem_Alloc(size);
        if (!Safe_Read(copy, v->foreign->data, size)) Throw_Error("invalid-arg", param);
        return copy;
    }
    if (v->type == TYPE_BINARY && (size_t)Value_Remaining(v) == size) return Bytes_At(v->series, Value_Index_Clamped(v));
    Throw_Error("invalid-arg", param);
}

static void Convert_Result(Value *out, Routine_Record *r, const void *result) {
    switch (r->result.ctype) {
    case C_STRUCT: {
        const void *address = *static_cast<void *const *>(result);
        if (r->prototype && address) {
            memcpy(r->prototype->data, address, (size_t)r->prototype->size);
            Set_Struct_Value(out, r->prototype);
        } else {
            Set_None(out);
        }
        return;
    }
    default: C_To_Value(out, &r->result, result); return;
    }
}

// The argument words live in this frame for the whole call, so texts formed for the call
// stay visible to the collector until the callee returns.
void Call_Routine(Value *out, Function_Record *f, Value *args, int count) {
    Routine_Record *r = static_cast<Routine_Record *>(f->routine);
    if (!r->library->handle) Throw_Error("invalid-arg", "library!");
    uint64_t words[MAX_FOREIGN_ARGS];
    void *slots[MAX_FOREIGN_ARGS];
    Value none;
    Set_None(&none);
    for (int i = 0; i < r->arg_count; i++) {
        const Value *v = i < count ? &args[i] : &none;
        if (r->args[i].ctype == C_STRUCT_VALUE) {
            slots[i] = Struct_Argument(&r->args[i], v, r->arg_names[i]);
        } else {
            Value_To_C(&words[i], &r->args[i], v, r->arg_names[i], &r->closures[i]);
            slots[i] = &words[i];
        }
    }
    // room for a struct result, which libffi writes in place; scalars fit a register word
    uint64_t small[4] = {0, 0, 0, 0};
    void *result = small;
    if (r->result.ctype == C_STRUCT_VALUE && (size_t)r->result.layout->size > sizeof small)
        result = Mem_Alloc((size_t)r->result.layout->size);
    if (!Foreign_Call_Depth) Note_Interpreter_Thread();
    Foreign_Call_Depth++;
    ffi_call(&r->cif, FFI_FN(r->entry), result, slots);
    Foreign_Call_Depth--;
    if (Callback_Failed) {
        Raise_Callback_Failure();
        Set_None(out);
        return;
    }
    Convert_Result(out, r, result);
}
