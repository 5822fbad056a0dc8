// The record behind function!, native! and routine! values, and the parameter tables read
// from a spec. The record is a value like any other (the molder walks its spec and body);
// making and calling functions is the evaluator's (eval/function.h).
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
