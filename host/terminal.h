// The console on a terminal: line editing and history through libedit, Tab completion of
// root words, continuation lines for open blocks, parens and braced strings, and Ctrl-C.
#pragma once
#include <cstddef>

// Runs the console on the terminal of standard input until Ctrl-D on an empty line: 0, or
// -1 at once when the line editor cannot start.
int Run_Terminal_Console();
// True when the text leaves a block, paren, braced string or #{binary} open at its end.
bool Source_Left_Open(const char *text, size_t len);
// Waits until standard input can be read: false when a Ctrl-C came first, also one that came
// just before the wait.
bool Wait_For_Key();
