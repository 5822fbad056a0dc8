// Raising errors and the two trap stacks. An error is an id plus up to two argument
// texts kept in one process-wide record; Throw_Error raises a C++ exception that the
// innermost trap (try, attempt, the host runners) catches and turns into an error! value.
#pragma once
#include "core/value.h"

struct Raised_Error {
    const char *id;
    const char *arg1;
    const char *arg2;
    const char *type;  // category named by a script's own error (make error! [type: ..]), or null
};

// The exception object of a raised error; the details live in Last_Error.
struct Error_Jump {};
// The exception object of throw; the value lives in Thrown_Value.
struct Throw_Jump {};
// The exception object of a Ctrl-C at the console: no try, attempt or catch stops it, so it
// always reaches the console loop that asked for it.
struct Interrupt_Jump {};

extern Raised_Error Last_Error;
extern const char *Expected_Type_Text;
extern Value Thrown_Value;
// Number of error traps currently registered; with none, an error ends the process.
extern int Error_Trap_Depth;
extern int Catch_Trap_Depth;

// Raises an error; the texts are copied, so callers may pass temporaries.
[[noreturn]] void Throw_Error(const char *id, const char *arg1 = nullptr, const char *arg2 = nullptr);
// Raises an error of a named category (script, math, access, user...).
[[noreturn]] void Throw_Error_Typed(const char *type, const char *id, const char *arg1, const char *arg2);
// Raises "expect-arg" with the expected-type text set first.
[[noreturn]] void Throw_Expect_Arg(const char *arg1, const char *arg2, const char *expected);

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
