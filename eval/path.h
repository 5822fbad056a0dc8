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
void Assign_Set_Path(const Value *path, const Value *v);
