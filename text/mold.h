// The molder: turns values back into text, either as source (mold) or as plain
// human-readable text (form). Both modes share one routine and append to a text series.
#pragma once
#include "core/value.h"

struct Series;

void Mold_Value(Series *out, const Value *v, bool mold);
void Form_Value(Series *out, const Value *v);
void Mold_To_String(Value *out, const Value *v, bool mold);
// The form text as a NUL-terminated text on the collected heap.
const char *Form_To_Text(const Value *v);
const char *Mold_To_Text(const Value *v);
