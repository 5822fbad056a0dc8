// Helpers shared by the two halves of the arithmetic engine (arith.cpp for numbers,
// tuples, chars and pairs; arith_temporal.cpp for times, dates and money).
#pragma once
#include "core/arith.h"

const char *Arith_Op_Name(Arith_Op op);
[[noreturn]] void Throw_Cannot_Use(Arith_Op op, const Value *a, const Value *b);

int64_t Wrap_Add(int64_t a, int64_t b);
int64_t Wrap_Sub(int64_t a, int64_t b);
int64_t Wrap_Mul(int64_t a, int64_t b);
int64_t Wrap_Div(int64_t a, int64_t b);

bool Is_Number(const Value *v);
double Number_As_Double(const Value *v);

// Handles every pairing that involves a time!, date! or money! operand; returns false
// when neither operand is one of those, so the caller can raise cannot-use.
bool Temporal_Arithmetic(Value *out, const Value *a, const Value *b, Arith_Op op);
