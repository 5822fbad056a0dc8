// The charset native: a bitset from a block of chars, strings and ranges (core/bitset).
#include "core/bitset.h"
#include "eval/function.h"

void N_charset(Value *out, Value *args, int) { Charset_Of(out, &args[0]); }
