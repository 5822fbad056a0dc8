// Functions: spec parsing, argument gathering and calls over the records of
// core/function_record.h. A user function runs in one frame context that every call reuses,
// saving the frame's values on entry and restoring them on the way out.
#pragma once
#include <cstdint>

#include "core/function_record.h"
#include "core/value.h"

struct Context;

// How a call in a block is made: plain calls take their arguments one expression each, with no
// refinements to look for; the general route handles everything else.
// either and if, called plainly, run their chosen block without the native call.
enum Call_Route : int32_t { ROUTE_UNKNOWN = 0, ROUTE_PLAIN = 1, ROUTE_GENERAL = 2, ROUTE_EITHER = 3, ROUTE_IF = 4 };

// Operators the evaluator applies to two integers itself, giving what the native gives.
enum Integer_Op : int32_t { IOP_NONE, IOP_ADD, IOP_SUBTRACT, IOP_MULTIPLY, IOP_DIVIDE, IOP_REMAINDER,
                            IOP_LESSER, IOP_GREATER, IOP_LESSER_EQUAL, IOP_GREATER_EQUAL, IOP_EQUAL,
                            IOP_NOT_EQUAL };

extern Function_Record *Current_Native;

// One row of the natives table: the registered name, the spec, the handler. The rows are
// host/natives_table.cpp's, registered at start-up; a row's position is its native index.
struct Native_Entry {
    const char *name;
    const char *spec;
    Native_Handler handler;
};
extern const Native_Entry *Natives_Table;
extern int Natives_Count;
// The first row of that name, or -1.
int Find_Native_Row(const char *name);

void Parse_Spec(Function_Record *f, const Value *spec);
Function_Record *Make_Function(const Value *spec, const Value *body);
Function_Record *Make_Native_Record(const char *name, const char *spec_text, int row);
// Ties a native record to its row of the natives table (-1: none).
void Resolve_Native_Row(Function_Record *f, int row);
void Set_Function_Value(Value *out, Function_Record *f);
// A native! for a host service that has no row in the natives table.
Function_Record *Make_Host_Native(const char *name, const char *spec_text, Native_Handler handler);
void Apply_Function(Value *out, Function_Record *f, const Value *block, int32_t *index);
void Call_Function(Value *out, Function_Record *f, Value *args, int count);
// Slot of a refinement's flag in the argument array, by name; -1 when the native lacks it.
int Refinement_Slot(Function_Record *f, const char *name);
