// The host's trapped runners: one evaluation under an error trap, reporting the error
// on standard error instead of ending the process.
#pragma once
#include "core/value.h"

// False when an error ended the run (it has been reported on standard error).
bool Run_Trapped(Value *out, const Value *block);
bool Run_Module(const Value *block, const char *name);
