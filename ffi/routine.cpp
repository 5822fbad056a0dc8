// routine!: make routine! looks the export up with dlsym and prepares a libffi call
// interface from the declared types once; each call converts its arguments by those types,
// calls through libffi and converts the result by the declared result type.
#include "ffi/routine.h"

#include <dlfcn.h>
#include <ffi.h>
#include <strings.h>

#include <cstring>

#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "ffi/foreign.h"
#include "ffi/struct.h"
#include "text/mold.h"

enum { MAX_ROUTINE_ARGS = 16, NO_RESULT = -1 };

struct Routine_Record {
    Foreign_Record *library;
    const char *name;
    void *entry;
    int32_t arg_count;
    int32_t arg_types[MAX_ROUTINE_ARGS];  // C_Type
    int32_t result_type;                  // C_Type, or NO_RESULT
    Foreign_Record *prototype;            // the struct a struct result is copied into
    ffi_type *arg_ffi[MAX_ROUTINE_ARGS];
    ffi_cif cif;
};

// How each C type travels through a call. Pairs and unknown types pass a zero word.
static ffi_type *Ffi_Argument_Type(int32_t ctype) {
    switch (ctype) {
    case C_INT:
    case C_LOGIC: return &ffi_type_sint32;
    case C_LONG: return &ffi_type_sint64;
    case C_CHAR: return &ffi_type_schar;
    case C_STRING:
    case C_STRUCT:
    case C_POINTER: return &ffi_type_pointer;
    case C_DOUBLE: return &ffi_type_double;
    case C_FLOAT: return &ffi_type_float;
    default: return &ffi_type_sint64;
    }
}

static ffi_type *Ffi_Result_Type(int32_t ctype) {
    switch (ctype) {
    case NO_RESULT: return &ffi_type_void;
    case C_PAIR:
    case C_UNKNOWN: return &ffi_type_sint32;
    default: return Ffi_Argument_Type(ctype);
    }
}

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
    r->result_type = NO_RESULT;
    const char *names[MAX_ROUTINE_ARGS];
    uint32_t syms[MAX_ROUTINE_ARGS];
    Series *s = spec->series;
    for (int32_t i = Value_Index_Clamped(spec); i + 1 < s->length; i++) {
        const Value *item = Cell_At(s, i), *types = Cell_At(s, i + 1);
        if (types->type != TYPE_BLOCK) continue;
        const char *type_name;
        if ((item->type == TYPE_WORD || item->type == TYPE_LIT_WORD)) {
            if (r->arg_count < MAX_ROUTINE_ARGS) {
                names[r->arg_count] = Word_Name(item);
                syms[r->arg_count] = item->sym;
                r->arg_types[r->arg_count++] = C_Type_Of(types, &type_name);
            }
            i++;
        } else if (Is_Return_Word(item)) {
            r->result_type = C_Type_Of(types, &type_name);
            if (r->result_type == C_STRUCT && Value_Remaining(types) >= 2) {
                const Value *layout = Cell_At(types->series, Value_Index_Clamped(types) + 1);
                if (layout->type == TYPE_BLOCK) r->prototype = Build_Struct(layout);
            }
            i++;
        }
    }
    for (int i = 0; i < r->arg_count; i++) r->arg_ffi[i] = Ffi_Argument_Type(r->arg_types[i]);
    if (ffi_prep_cif(&r->cif, FFI_DEFAULT_ABI, (unsigned)r->arg_count, Ffi_Result_Type(r->result_type),
                     r->arg_ffi) != FFI_OK)
        Throw_Error("invalid-arg", "routine!");

    Function_Record *f = Mem_New<Function_Record>();
    f->refcount = 1;
    f->native_index = -1;
    f->is_routine = 1;
    f->routine = r;
    f->spec = *spec;
    Set_Block(&f->body);
    f->params = Routine_Params(names, syms, r->arg_count);
    f->slot_total = r->arg_count;
    Clear_Value(out);
    out->type = TYPE_ROUTINE;
    out->func = f;
}

// --- calls ---------------------------------------------------------------------------------

union C_Word {
    int32_t i;
    int64_t l;
    signed char c;
    double d;
    float f;
    const void *p;
};

// The text address a string argument receives: a text's own bytes at its index (the callee
// may write into them), an empty text for none, the formed text of anything else.
static const void *Text_Argument(const Value *v) {
    if (Is_Text_Type(v->type)) return Bytes_At(v->series, Value_Index_Clamped(v));
    if (v->type == TYPE_NONE) return "";
    return Form_To_Text(v);
}

static void Convert_Argument(C_Word *w, int32_t ctype, const Value *v) {
    void *keep;
    switch (ctype) {
    case C_INT:
    case C_LOGIC: w->i = (int32_t)Foreign_Integer(v); return;
    case C_LONG: w->l = Foreign_Integer(v); return;
    case C_CHAR: w->c = (signed char)Foreign_Integer(v); return;
    case C_STRING: w->p = Text_Argument(v); return;
    case C_STRUCT: w->p = v->type == TYPE_STRUCT && v->foreign ? v->foreign->data : nullptr; return;
    case C_POINTER: w->p = Foreign_Address(v, &keep); return;
    case C_DOUBLE: w->d = Foreign_Double(v); return;
    case C_FLOAT: w->f = (float)Foreign_Double(v); return;
    default: w->l = 0; return;
    }
}

static void Convert_Result(Value *out, const Routine_Record *r, const C_Word *w, ffi_arg raw) {
    switch (r->result_type) {
    case NO_RESULT: Set_Unset(out); return;
    case C_CHAR: Set_Char(out, (uint8_t)raw); return;
    case C_LOGIC: Set_Logic(out, (int32_t)raw != 0); return;
    case C_LONG:
    case C_POINTER: Set_Integer(out, w->l); return;
    case C_DOUBLE: Set_Decimal(out, w->d); return;
    case C_FLOAT: Set_Decimal(out, w->f); return;
    case C_STRING:
        if (w->p) Set_String(out, (const char *)w->p);
        else Set_None(out);
        return;
    case C_STRUCT:
        if (r->prototype && w->p) {
            memcpy(r->prototype->data, w->p, (size_t)r->prototype->size);
            Set_Struct_Value(out, r->prototype);
        } else {
            Set_None(out);
        }
        return;
    default: Set_Integer(out, (int32_t)raw); return;
    }
}

// The argument words live in this frame for the whole call, so texts formed for the call
// stay visible to the collector until the callee returns.
void Call_Routine(Value *out, Function_Record *f, Value *args, int count) {
    Routine_Record *r = static_cast<Routine_Record *>(f->routine);
    if (!r->library->handle) Throw_Error("invalid-arg", "library!");
    C_Word words[MAX_ROUTINE_ARGS];
    void *slots[MAX_ROUTINE_ARGS];
    Value none;
    Set_None(&none);
    for (int i = 0; i < r->arg_count; i++) {
        Convert_Argument(&words[i], r->arg_types[i], i < count ? &args[i] : &none);
        slots[i] = &words[i];
    }
    union {
        ffi_arg raw;
        C_Word word;
    } result;
    result.word.l = 0;
    ffi_call(&r->cif, FFI_FN(r->entry), &result, slots);
    Convert_Result(out, r, &result.word, result.raw);
}
