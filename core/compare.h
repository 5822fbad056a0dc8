// Equality and ordering of values: the two routines behind every comparison, sort and
// search of the system.
#pragma once
#include "core/value.h"

bool Values_Equal(const Value *a, const Value *b, bool strict);
int Compare_Values(const Value *a, const Value *b);  // -1, 0 or 1
