// The two trap stacks and error! values. Raising lives below the evaluator (core/error.h);
// the traps save and restore the evaluator's context around a guarded run.
#pragma once
#include "core/error.h"

// Scoped error trap: saves the current context and both trap depths on entry and puts
// them back on exit, whether the scope ends normally or by an exception.
struct Error_Trap {
    struct Context *saved_context;
    int saved_error_depth;
    int saved_catch_depth;
    Error_Trap();
    ~Error_Trap();
};

struct Catch_Trap {
    struct Context *saved_context;
    int saved_error_depth;
    int saved_catch_depth;
    Catch_Trap();
    ~Catch_Trap();
};

// Builds the error! value for the last raised error (try) with near as its "near" block.
void Error_To_Value(Value *out, const Value *near);
