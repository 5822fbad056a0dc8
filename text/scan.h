// The scanner: turns 8-bit source text into values. It never fails; malformed text
// yields whatever values its rules produce. Nesting is handled without deep recursion.
#pragma once
#include <cstddef>

#include "core/value.h"

// Scans the whole text into a new block (index 0, tail_newline set). When header is
// given, a leading "TOVRA [...]" pair is removed and its block stored there (none when absent).
void Scan_Source(Value *out, const char *text, size_t len, Value *header = nullptr);
// Scans one value starting at *cursor; sets out to unset! at the end marker.
void Scan_Value(Value *out, const char **cursor, const char *end);
const char *Skip_Blank(const char *cursor, const char *end);
bool Is_Delimiter(int c);
// Reads one character of a string at *cursor, resolving a caret escape ("^/", "^(tab)",
// "^(41)", "^A" ...), and advances the cursor; 0 at the end of the text.
int Scan_Escape(const char **cursor, const char *end);
