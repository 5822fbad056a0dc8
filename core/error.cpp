// Raising errors: the process-wide record of the last error and the routines that fill it
// and jump to the innermost trap.
#include "core/error.h"

#include <cstdio>
#include <cstdlib>

#include "core/memory.h"

const char *(*Error_Value_Text)(const Value *v) = nullptr;
void (*Error_Trace_Hook)(const char *id, const char *arg1, const char *arg2) = nullptr;

Raised_Error Last_Error;
const char *Expected_Type_Text = nullptr;
Value Thrown_Value;
int Error_Trap_Depth = 0;
int Catch_Trap_Depth = 0;

static const char *Keep_Text(const char *text) { return text ? Mem_Strdup(text) : nullptr; }

void Throw_Error_Typed(const char *type, const char *id, const char *arg1, const char *arg2) {
    const char *kept = Keep_Text(type);
    try {
        Throw_Error(id, arg1, arg2);
    } catch (Error_Jump &) {
        Last_Error.type = kept;
        throw;
    }
}

[[noreturn]] static void Raise(const char *id, const char *arg1, const char *arg2);

void Throw_Error(const char *id, const char *arg1, const char *arg2) {
    // an expected-type text left by an error that attempt dropped belongs to no later error
    Expected_Type_Text = nullptr;
    Raise(id, arg1, arg2);
}

static void Raise(const char *id, const char *arg1, const char *arg2) {
    Last_Error.type = nullptr;
    Last_Error.id = Keep_Text(id);
    Last_Error.arg1 = Keep_Text(arg1);
    Last_Error.arg2 = Keep_Text(arg2);
    if (Error_Trace_Hook && getenv("T2_TRACE")) Error_Trace_Hook(id, arg1, arg2);
    if (Error_Trap_Depth > 0) throw Error_Jump();
    fflush(stdout);
    fprintf(stderr, "** Script error: %s %s %s\n", id ? id : "", arg1 ? arg1 : "", arg2 ? arg2 : "");
    exit(1);
}

void Throw_Expect_Arg(const char *arg1, const char *arg2, const char *expected) {
    Expected_Type_Text = expected;
    Raise("expect-arg", arg1, arg2);
}

