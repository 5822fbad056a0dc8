// Paths: selecting into objects, series, dates, times, pairs, tuples, images and file-like
// text; calling functions with path refinements; get-paths and set-path assignment.
#pragma once
#include <cstdint>

#include "core/value.h"

// The refinement names taken from a calling path, consumed by Apply_Function.
extern const char *Path_Refinements[];
extern int Path_Refinement_Count;

void Eval_Path(Value *out, const Value *path, const Value *block, int32_t *index);
void Eval_Get_Path(Value *out, const Value *path);
// A set-path item at block's *index - 1: computes the value that follows and stores it.
void Eval_Set_Path(Value *out, const Value *path, const Value *block, int32_t *index);
