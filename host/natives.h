// The natives table: one row per built-in function, in a fixed order. A row's position is
// the native index stored in the function record; handlers live in the rooms of their
// subsystems and are named N_ followed by the native's name (N_equal_q for equal?). The
// evaluator reaches the rows through Natives_Table (eval/function.h), registered at start-up.
#pragma once
#include "eval/function.h"

#define NATIVE(handler, name, spec) void handler(Value *out, Value *args, int count);
#define NATIVE_SHARED(handler, name, spec)
#include "host/natives_list.h"
#undef NATIVE
#undef NATIVE_SHARED
