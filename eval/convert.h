// Conversions between datatypes: the work behind `to`, the to- natives and the parts of
// `make` that share their rules. make and to reach the foreign-function and View rooms
// through the hooks of core/hooks.h.
#pragma once
#include "core/value.h"

// The conversion of one value to the datatype code target, exactly as `to` does it.
void Convert_To(Value *out, int target, const Value *spec);

// The conversions of the to- natives, shared with make.
void To_Logic(Value *out, const Value *v);
void To_Integer(Value *out, const Value *v);
void To_Decimal(Value *out, const Value *v);
void To_Char(Value *out, const Value *v);
void To_Tuple(Value *out, const Value *v);
void To_Pair(Value *out, const Value *v);
void To_String(Value *out, const Value *v);
void To_Binary(Value *out, const Value *v);
void To_Block(Value *out, const Value *v);
void To_File(Value *out, const Value *v);
// A word of the given word type named after v: a word-like value gives its name, a
// string its text from the index when strings_by_text is set, anything else its formed text.
void To_Word_Type(Value *out, int type, const Value *v, bool strings_by_text);

// A date from a block or paren: [day month year] or [year month day], then an optional
// time of day and zone; raises "invalid-arg" "date" when the block does not describe one.
void Date_From_Block(Value *out, const Value *block);
// The integer of one item of a spec block: integer!, decimal! rounded half away from
// zero, char! code; 0 for anything else.
int64_t Spec_Item_Integer(const Value *item);
