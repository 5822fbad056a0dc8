// The file-system room and the small helpers every io room shares: the path text of a
// value, new text values, and refinement cells read by position.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

// The characters of a text value (string!, file!, url! ...) from its index, NUL-terminated, for
// handing to the system: raises cannot-open when they hold a NUL byte. Null for any other value.
const char *Path_Text(const Value *v);
// A new value of a text type holding a copy of len bytes.
void Set_Text_Value(Value *out, int type, const char *text, size_t len);
// A refinement flag at a fixed argument position: set when the cell exists and is true.
bool Arg_Flag(const Value *args, int count, int position);
// A size argument at a fixed position: counts only when it is an integer!.
bool Arg_Integer(const Value *args, int count, int position, int64_t *size);

// The entries of a directory as a block of file! values (a directory's name ends in a slash);
// read and load of a directory give it.
void Read_Directory(Value *out, const char *path);
