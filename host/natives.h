// The natives table: one row per built-in function, in a fixed order. A row's position is
// the native index stored in the function record; handlers live in the rooms of their
// subsystems and are named N_ followed by the native's name (N_equal_q for equal?).
#pragma once
#include "eval/function.h"

struct Native_Entry {
    const char *name;
    const char *spec;
    Native_Handler handler;
};

extern const Native_Entry Natives_Table[];
extern const int Natives_Count;

int Find_Native_Row(const char *name);

#define NATIVE(handler, name, spec) void handler(Value *out, Value *args, int count);
#define NATIVE_SHARED(handler, name, spec)
#include "host/natives_list.h"
#undef NATIVE
#undef NATIVE_SHARED
