// struct!: a block of memory laid out from a field spec as this platform's C compiler lays
// out a struct of those C types, read and written field by field through paths, molded,
// and reflected through first, second and third.
#pragma once
#include "core/value.h"
#include "ffi/foreign.h"

// The record for a field spec block, its buffer zero (make struct! without data).
Foreign_Record *Build_Struct(const Value *spec);
void Set_Struct_Value(Value *out, Foreign_Record *record);

// name is a word!; an unknown field raises "no-field" with the name.
void Struct_Get_Field(Value *out, const Value *structure, const Value *name);
void Struct_Set_Field(const Value *structure, const Value *name, const Value *value);
// Whether the struct has a field of that name (get-paths give none for the others).
bool Struct_Has_Field(const Value *structure, const Value *name);

// first (k 0): the field names; second (k 1): the field values; third (k 2): a binary copy of
// the data. Other positions give none.
void Struct_Reflect(Value *out, const Value *structure, int k);

const char *Mold_Struct(const Value *structure);
