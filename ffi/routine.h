// routine!: one exported C function of a loaded library with its declared argument and
// result types, called through libffi with the platform's C calling convention.
#pragma once
#include "core/value.h"

struct Function_Record;

// make routine! spec library name (declared beside the other make hooks).
void Make_Routine(Value *out, const Value *spec, const Value *library, const char *name);
// Calls the routine with the argument cells (missing ones count as none).
void Call_Routine(Value *out, Function_Record *f, Value *args, int count);
