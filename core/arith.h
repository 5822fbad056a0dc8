// The arithmetic engine: one routine for every two-operand operation over numbers,
// pairs, tuples, money, times and dates.
#pragma once
#include <cstdint>

#include "core/value.h"

enum Arith_Op { OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE, OP_REMAINDER, OP_POWER };

void Do_Arithmetic(Value *out, Value a, Value b, Arith_Op op);
int64_t Round_Half_Away(double d);
int64_t Truncate_To_Int64(double d);
