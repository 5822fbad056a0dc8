// The host's trapped runners: one evaluation under an error trap, reporting the error
// on standard error instead of ending the process.
#pragma once
#include "core/value.h"

void Run_Trapped(Value *out, const Value *block);
bool Run_Module(const Value *block, const char *name);
