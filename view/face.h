// Reading face objects for the painters on screen and the renderer behind to image!: a field by
// name (none when the face is no object or lacks it), the value a word stands for, looked up the
// way a face's draw block names it, and the parts both painters read alike (draw block, edge).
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

// The draw block of a face's effect: the element after the first word draw in an effect
// block (a block!, or a word whose value is one), or an effect object's draw field. Null when
// there is none. min_length is the least number of elements an effect block must have.
const Value *Effect_Draw_Block(const Value *effect, int min_length);
// The face's edge object when it draws a border (its size a pair with x or y above 0), else null.
const Value *Face_Edge(const Value *face);
