// struct!: a block of memory laid out from a field spec as this platform's C compiler lays
// out a struct of those C types, read and written field by field through paths, molded,
// and reflected through first, second and third. Also the libffi types of C values and of
// struct layouts, which routines and callbacks share.
#pragma once
#include <ffi.h>

#include "core/value.h"
#include "ffi/foreign.h"

// The record for a field spec block, its buffer zero (make struct! without data).
Foreign_Record *Build_Struct(const Value *spec);
void Set_Struct_Value(Value *out, Foreign_Record *record);
// A struct of the layout whose data is the memory at address (no copy); a checked one reads
// and writes it through Safe_Read/Safe_Write.
Foreign_Record *Struct_View(const Foreign_Record *layout, void *address, bool checked);
// A new struct of the layout holding a copy of size bytes.
Foreign_Record *Struct_Copy_Of(const Foreign_Record *layout, const void *bytes);

// name is a word!; an unknown field raises "no-field" with the name.
void Struct_Get_Field(Value *out, const Value *structure, const Value *name);
void Struct_Set_Field(const Value *structure, const Value *name, const Value *value);
// Whether the struct has a field of that name (get-paths give none for the others).
bool Struct_Has_Field(const Value *structure, const Value *name);

// first (k 0): the field names; second (k 1): the field values; third (k 2): a binary copy of
// the data. Other positions give none.
void Struct_Reflect(Value *out, const Value *structure, int k);

const char *Mold_Struct(const Value *structure);
// make struct! spec data: a new struct! of the layout (data none: every field zero).
void Make_Struct(Value *out, const Value *spec, const Value *data);

// The libffi type a single C value of the type travels as (pointers for strings, structs and
// callbacks; a 64-bit word for a pair or an unknown type).
ffi_type *Ffi_Scalar_Type(int32_t ctype);
// The libffi struct type of a layout, made once; null for a layout without fields.
ffi_type *Struct_Ffi_Type(Foreign_Record *layout);
