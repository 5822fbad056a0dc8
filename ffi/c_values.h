// C values and script values: the declared C types of routine arguments, results and callback
// signatures, and the conversions between values and the C values of those types. Arguments
// are converted strictly: a value that would reach C as wrong data raises invalid-arg naming
// the parameter.
#pragma once
#include <ffi.h>

#include "core/value.h"
#include "ffi/foreign.h"

enum { MAX_FOREIGN_ARGS = 16, NO_RESULT = -1 };

struct Callback_Signature;
struct Callback_Record;

// A C type as a routine or callback declares it: the type, and for [struct! [spec]] and
// [struct-value [spec]] the layout, for [callback ...] the signature.
struct Declared_Type {
    int32_t ctype;  // C_Type, or NO_RESULT for a missing result
    Foreign_Record *layout;
    Callback_Signature *signature;
};

// The declared type of a type block ([int], [struct-value [...]], [callback [int] int]) or of a
// bare type word (in a callback's argument list); param names it in errors.
Declared_Type Read_Declared_Type(const Value *type, const char *param);
// The libffi type a declared type travels as; raises invalid-arg with param when it has none.
ffi_type *Declared_Ffi_Type(const Declared_Type *t, const char *param);

// One C value of a scalar or pointer type (not struct-value) into slot (8 bytes at least),
// from a value; cache is a routine's closure slot for a callback parameter (or null). Raises
// invalid-arg with param when the value does not convert without loss.
void Value_To_C(void *slot, const Declared_Type *t, const Value *v, const char *param, Callback_Record **cache);
// The value of a C value of the type at p (a struct-value: a new struct holding a copy).
void C_To_Value(Value *out, const Declared_Type *t, const void *p);
// The address of a routine! made from a library (its entry), or null.
void *Routine_Entry(const Value *v);
