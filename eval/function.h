// Functions: the record behind function! and native! values, spec parsing, argument
// gathering and calls. A user function runs in one frame context that every call reuses,
// saving the frame's values on entry and restoring them on the way out.
#pragma once
#include <cstdint>

#include "core/value.h"

struct Context;

// Every native handler has this one shape: result cell, argument cells, argument count.
typedef void (*Native_Handler)(Value *out, Value *args, int count);

enum { MAX_PARAMS = 255, MAX_REFINEMENTS = 64, MAX_REF_ARGS = 256, MAX_LOCALS = 255,
       MAX_PATH_REFINEMENTS = MAX_REFINEMENTS, ARG_SLOTS = 512, MAX_ARG_COUNT = 500 };

enum Param_Kind : int32_t { PARAM_EVALUATED = 0, PARAM_LITERAL = 1, PARAM_FETCHED = 2 };

// The parameter tables read from a function spec block, each array sized to its contents.
struct Param_Tables {
    int32_t param_count;
    int32_t refinement_count;
    int32_t ref_arg_total;
    int32_t local_count;
    int32_t all_evaluated;  // every parameter is a plain word (its argument is evaluated)
    const char **param_names;
    uint32_t *param_syms;
    int32_t *param_kinds;
    const char **ref_names;
    uint32_t *ref_syms;
    int32_t *ref_arg_counts;
    const char **ref_arg_names;
    uint32_t *ref_arg_syms;
    int32_t *ref_arg_kinds;
    const char **local_names;
    uint32_t *local_syms;
};

struct Function_Record {
    int32_t refcount;
    const char *name;          // interned, or null
    Context *defining;         // parent of the frame
    Context *frame;            // null for natives
    Value spec;
    Value body;
    int32_t is_native;
    int32_t infix;
    int32_t native_index;      // row of the natives table, -1 unresolved
    int32_t is_routine;
    void *routine;             // foreign-call descriptor
    Param_Tables *params;      // shared between clones
    int32_t slot_total;        // parameters + every refinement's flag and arguments
    int32_t passes_return;     // spec attribute [throw]: a return inside ends the caller too
    int32_t runs_in_caller;    // spec attribute [transparent]: the body runs with the caller's
                               // current context, so blocks handed in see the caller's words
    Native_Handler host_handler;  // host services outside the natives table (console input)
    int32_t integer_op;        // an Integer_Op: what the native does to two integers, worked out
                               // in the evaluator without a call (0: nothing of the kind)
    int32_t plain_frame;       // frame count + 1 while each argument slot is the frame slot of the
                               // same number and no later entry shadows it; -1 when not; 0 unknown
    int32_t call_route;        // a Call_Route: how a call written in a block gathers its arguments
                               // (0: not worked out yet; anything that changes the record resets it)
};

// How a call in a block is made: plain calls take their arguments one expression each, with no
// refinements to look for; the general route handles everything else.
// either and if, called plainly, run their chosen block without the native call.
enum Call_Route : int32_t { ROUTE_UNKNOWN = 0, ROUTE_PLAIN = 1, ROUTE_GENERAL = 2, ROUTE_EITHER = 3, ROUTE_IF = 4 };

// Operators the evaluator applies to two integers itself, giving what the native gives.
enum Integer_Op : int32_t { IOP_NONE, IOP_ADD, IOP_SUBTRACT, IOP_MULTIPLY, IOP_DIVIDE, IOP_REMAINDER,
                            IOP_LESSER, IOP_GREATER, IOP_LESSER_EQUAL, IOP_GREATER_EQUAL, IOP_EQUAL,
                            IOP_NOT_EQUAL };

extern Function_Record *Current_Native;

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
