// Callbacks through libffi closures. A closure's user data is a Callback_Record on the
// collected heap; every record sits in a table the collector scans, so it outlives any one
// foreign call. The record holds its function only weakly (a hidden pointer the collector
// clears when the function is gone): a function the script keeps keeps its closure working,
// and the closure of a function the script dropped answers zero until the next closure made
// frees it. Errors never cross C frames: the closure handler catches whatever leaves the
// function, answers zero, and the routine re-raises it once the foreign call returns.
#include "ffi/callback.h"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "ffi/struct.h"

struct Callback_Record {
    Callback_Signature *signature;
    GC_hidden_pointer function;  // cleared by the collector once the function is unreachable
    ffi_closure *closure;        // libffi's memory, freed when the record is dropped
    void *code;
    Value kept;                  // the last text or struct a callback gave C, kept alive for it
};

static Callback_Record **Callbacks;  // the table of records, scanned through this root
static int32_t Callback_Count, Callback_Capacity;

int Foreign_Call_Depth = 0;
static pthread_t Interpreter_Thread;

void Note_Interpreter_Thread() {
    Interpreter_Thread = pthread_self();
}
bool Callback_Failed = false;
static std::exception_ptr Failure;
static Raised_Error Failure_Error;
static const char *Failure_Expected;
static int32_t Failure_Unwind;

// --- signatures ------------------------------------------------------------------------------

Callback_Signature *Read_Callback_Signature(const Value *type_block, const char *param) {
    Callback_Signature *s = Mem_New<Callback_Signature>();
    int32_t at = Value_Index_Clamped(type_block), n = Value_Remaining(type_block);
    const Value *args = n >= 2 ? Cell_At(type_block->series, at + 1) : nullptr;
    if (!args || args->type != TYPE_BLOCK) Throw_Error("invalid-arg", param);
    for (int32_t i = Value_Index_Clamped(args); i < args->series->length; i++) {
        if (s->arg_count == MAX_FOREIGN_ARGS) Throw_Error("invalid-arg", param);
        Declared_Type *t = &s->args[s->arg_count++];
        *t = Read_Declared_Type(Cell_At(args->series, i), param);
        s->arg_ffi[s->arg_count - 1] = Declared_Ffi_Type(t, param);
    }
    s->result.ctype = NO_RESULT;
    if (n >= 3) s->result = Read_Declared_Type(Cell_At(type_block->series, at + 2), param);
    if (ffi_prep_cif(&s->cif, FFI_DEFAULT_ABI, (unsigned)s->arg_count, Declared_Ffi_Type(&s->result, param),
                     s->arg_ffi) != FFI_OK)
        Throw_Error("invalid-arg", param);
    return s;
}

// --- the closure handler ---------------------------------------------------------------------

// Writes the callback's answer where C reads it: integers widened to a full register word.
static void Answer_C(void *ret, const Declared_Type *t, const Value *v, Callback_Record *cb) {
    switch (t->ctype) {
    case NO_RESULT: return;
    case C_STRUCT_VALUE:
        if (v->type != TYPE_STRUCT || !v->foreign || v->foreign->size != t->layout->size)
            Throw_Error("invalid-arg", "return");
        memcpy(ret, v->foreign->data, (size_t)t->layout->size);
        return;
    default: break;
    }
    uint64_t word = 0;
    if (v->type != TYPE_NONE || t->ctype != C_STRING) Value_To_C(&word, t, v, "return", nullptr);
    if (t->ctype == C_STRING || t->ctype == C_POINTER || t->ctype == C_STRUCT) cb->kept = *v;
    switch (t->ctype) {
    case C_CHAR: *static_cast<ffi_sarg *>(ret) = (int8_t)word; return;
    case C_UINT8: *static_cast<ffi_arg *>(ret) = (uint8_t)word; return;
    case C_UINT16: *static_cast<ffi_arg *>(ret) = (uint16_t)word; return;
    case C_UINT32: *static_cast<ffi_arg *>(ret) = (uint32_t)word; return;
    case C_DOUBLE:
    case C_LONG:
    case C_UINT64:
    case C_STRING:
    case C_POINTER:
    case C_STRUCT:
    case C_CALLBACK:
    case C_PAIR: memcpy(ret, &word, 8); return;
    case C_FLOAT: memcpy(ret, &word, 4); return;
    default: *static_cast<ffi_sarg *>(ret) = (int32_t)word; return;
    }
}

static void Run_Callback(Callback_Record *cb, Function_Record *f, void *ret, void **args) {
    Callback_Signature *s = cb->signature;
    int cells = f->slot_total > s->arg_count ? f->slot_total : s->arg_count;
    Value *argv = static_cast<Value *>(alloca(sizeof(Value) * (size_t)(cells ? cells : 1)));
    memset(argv, 0, sizeof(Value) * (size_t)(cells ? cells : 1));
    // structs over the memory C points at are read safely once the call is over: C's pointers
    // are good for the call, and a struct the script kept must not read freed memory later
    Foreign_Record *views[MAX_FOREIGN_ARGS];
    int view_count = 0;
    for (int i = 0; i < s->arg_count; i++) {
        C_To_Value(&argv[i], &s->args[i], args[i]);
        if (s->args[i].ctype == C_STRUCT && argv[i].type == TYPE_STRUCT) views[view_count++] = argv[i].foreign;
    }
    struct Expire {
        Foreign_Record **views;
        int &count;
        ~Expire() {
            for (int i = 0; i < count; i++) views[i]->checked = 1;
        }
    } expire{views, view_count};
    Value result;
    Set_None(&result);
    Call_Function(&result, f, argv, s->arg_count);
    if (Unwind_Flag != UNWIND_NONE) {
        // a break or return that left the function goes on once the foreign call is over
        Failure_Unwind = Unwind_Flag;
        Unwind_Flag = UNWIND_NONE;
        Callback_Failed = true;
        return;
    }
    Answer_C(ret, &s->result, &result, cb);
}

// Zero where C reads the answer: a register word at least, the whole struct for a struct.
static void Answer_Zero(ffi_cif *cif, void *ret) {
    if (cif->rtype->type == FFI_TYPE_VOID) return;
    memset(ret, 0, cif->rtype->size > sizeof(ffi_arg) ? cif->rtype->size : sizeof(ffi_arg));
}

static void Callback_Entry(ffi_cif *cif, void *ret, void **args, void *user) {
    Callback_Record *cb = static_cast<Callback_Record *>(user);
    Answer_Zero(cif, ret);
    Function_Record *f = cb->function ? static_cast<Function_Record *>(GC_REVEAL_POINTER(cb->function)) : nullptr;
    if (!f || Callback_Failed || Foreign_Call_Depth == 0 || !pthread_equal(pthread_self(), Interpreter_Thread)) return;
    try {
        Error_Trap trap;
        Run_Callback(cb, f, ret, args);
    } catch (...) {
        Failure = std::current_exception();
        Failure_Error = Last_Error;
        Failure_Expected = Expected_Type_Text;
        Callback_Failed = true;
        Answer_Zero(cif, ret);
    }
}

void Raise_Callback_Failure() {
    Callback_Failed = false;
    std::exception_ptr failure = Failure;
    Failure = nullptr;
    if (!failure) {
        Unwind_Flag = Failure_Unwind;
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (Error_Jump &) {
        // with no trap around the call, the error ends the script as any other would
        Last_Error = Failure_Error;
        Expected_Type_Text = Failure_Expected;
        if (Error_Trap_Depth > 0) throw;
        Throw_Error_Typed(Failure_Error.type, Failure_Error.id, Failure_Error.arg1, Failure_Error.arg2);
    }
}

// --- closures --------------------------------------------------------------------------------

// Frees the closures of records whose function is gone and drops them from the table.
static void Drop_Dead_Callbacks() {
    for (int32_t i = 0; i < Callback_Count;) {
        if (Callbacks[i]->function) {
            i++;
            continue;
        }
        ffi_closure_free(Callbacks[i]->closure);
        Callbacks[i]->closure = nullptr;
        Callbacks[i] = Callbacks[--Callback_Count];
        Callbacks[Callback_Count] = nullptr;
    }
}

void *Callback_Code(Callback_Signature *signature, Function_Record *f, Callback_Record **cache) {
    GC_hidden_pointer hidden = GC_HIDE_POINTER(f);
    if (cache && *cache && (*cache)->function == hidden && (*cache)->signature == signature) return (*cache)->code;
    for (int32_t i = 0; i < Callback_Count; i++)
        if (Callbacks[i]->function == hidden && Callbacks[i]->signature == signature) {
            if (cache) *cache = Callbacks[i];
            return Callbacks[i]->code;
        }
    Drop_Dead_Callbacks();
    Callback_Record *cb = Mem_New<Callback_Record>();
    cb->signature = signature;
    cb->closure = static_cast<ffi_closure *>(ffi_closure_alloc(sizeof(ffi_closure), &cb->code));
    if (!cb->closure) Throw_Error("out-of-memory");
    if (ffi_prep_closure_loc(cb->closure, &signature->cif, Callback_Entry, cb, cb->code) != FFI_OK) {
        ffi_closure_free(cb->closure);
        Throw_Error("invalid-arg", "callback");
    }
    if (Callback_Count == Callback_Capacity) {
        Callback_Capacity = Callback_Capacity ? Callback_Capacity * 2 : 16;
        Callbacks = static_cast<Callback_Record **>(
            Mem_Realloc(Callbacks, sizeof(Callback_Record *) * (size_t)Callback_Capacity));
    }
    Callbacks[Callback_Count++] = cb;
    cb->function = hidden;
    // a record the collector did not allocate never goes away; the closure is kept for good
    if (GC_base(f) == f) GC_general_register_disappearing_link(reinterpret_cast<void **>(&cb->function), f);
    if (cache) *cache = cb;
    return cb->code;
}
