// Raising errors: an error is an id plus up to two argument texts kept in one process-wide
// record; Throw_Error raises a C++ exception that the innermost trap (try, attempt, the host
// runners, see eval/error.h) catches and turns into an error! value. With no trap, an error
// ends the process.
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

// Texts for errors that name a value, and the trace of each raised error with T2_TRACE set:
// the molder and the evaluator above fill these at start-up; while empty, none is used.
extern const char *(*Error_Value_Text)(const Value *v);
extern void (*Error_Trace_Hook)(const char *id, const char *arg1, const char *arg2);
