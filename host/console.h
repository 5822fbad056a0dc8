// The console: prompt, one line of source, its evaluation under a trap, the molded result.
#pragma once

#include <cstddef>

// Runs the console until the end of input; a terminal gets the line editor (host/terminal).
int Run_Console();
// Scans and runs one console entry under a trap and shows its result as "== value".
void Console_Evaluate(const char *text, size_t len);
// Reports that standard output refused what was written to it; gives the exit status, 1.
int Output_Failed();

struct Value;
// The host's line reader, reached by scripts as system/ports/input.
void Host_Read_Line(Value *out, Value *args, int count);
