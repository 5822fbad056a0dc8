// The console: prompt, one line of source, its evaluation under a trap, the molded result.
#pragma once

int Run_Console();

struct Value;
// The host's line reader, reached by scripts as system/ports/input.
void Host_Read_Line(Value *out, Value *args, int count);
