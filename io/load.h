// Script loading: reading source files, the script header, load and save.
#pragma once
#include "core/value.h"

// Reads and scans a file; raises "cannot-open" when it cannot be read. header may be null;
// when it is given (a script run as a program), a first line starting with "#!" is skipped.
void Read_Source_File(Value *out, const char *path, Value *header);
void Set_Script_Header(const Value *header);
void Do_String(Value *out, const char *text);
void Do_File(Value *out, const char *path);
// Reads a whole file into a new binary series; false when it cannot be opened.
bool Read_Whole_File(const char *path, Value *out_binary);
// Writes bytes to a file: "wb" replaces it (a regular file through a new file renamed over it,
// so a failed write leaves the old content), "ab" appends. False when it cannot be opened or
// made; a write, close or rename that fails raises "write-error" with the path.
bool Write_Whole_File(const char *path, const char *mode, const void *bytes, size_t len);
// The text of a file name from its index; raises cannot-open when it holds a NUL byte, which
// the system would take for the end of the name.
const char *File_Name_Text(const Value *v);
