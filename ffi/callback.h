// Callbacks: a function! handed to C where a [callback [argument types] result type] is declared
// becomes a C function pointer through a libffi closure. C may call it any number of times
// during the foreign call that received it, and later while the script keeps the function.
#pragma once
#include <ffi.h>

#include "core/value.h"
#include "ffi/c_values.h"

struct Function_Record;

// What a [callback [argument types] result type] declares.
struct Callback_Signature {
    int32_t arg_count;
    Declared_Type args[MAX_FOREIGN_ARGS];
    Declared_Type result;
    ffi_type *arg_ffi[MAX_FOREIGN_ARGS];
    ffi_cif cif;
};

// Reads [callback [argument types] result type]; param names it in errors.
Callback_Signature *Read_Callback_Signature(const Value *type_block, const char *param);

// The C function pointer that calls f with the signature's conversions. cache is a routine's
// slot for the closure last made there, tried first.
void *Callback_Code(Callback_Signature *signature, Function_Record *f, Callback_Record **cache);

// Foreign calls running: C calling a callback at any other time (after every foreign call
// returned, or from a thread other than the interpreter's) gets zero and runs nothing.
extern int Foreign_Call_Depth;
// Notes the interpreter's thread, the one callbacks may run on (before the first foreign call).
void Note_Interpreter_Thread();
// An error (or throw, break...) that left a callback waits here until the foreign call that
// is running returns; further callback calls meanwhile return zero without running.
extern bool Callback_Failed;
void Raise_Callback_Failure();
