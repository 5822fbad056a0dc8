// Reading face objects for the painters: a field by name (none when the face is no object or
// lacks it) and the value a word stands for, looked up the way a face's draw block names it.
#pragma once
#include "core/value.h"

// The field's cell, or null when face is not an object! or has no such field.
Value *Face_Field(const Value *face, const char *name);
// The field when it holds a value of the given type, else null.
Value *Face_Field_Of(const Value *face, const char *name, int type);
// A word's value: in its bound context (and that context's parents), else along the current
// chain, else in the root context; null when it has none.
Value *Word_Value(const Value *word);
// Whether v is a word! (any letter case) spelled name.
bool Is_Word_Named(const Value *v, const char *name);
// The face's text as C text: "" for none, unset or no field; the characters of a string!, file!,
// url!, email!, issue! or tag! from its index; any other value formed and cut to 511 bytes.
// The text stays valid while the face keeps its text (or, when formed, while it is in use).
const char *Face_Text(const Value *face);
