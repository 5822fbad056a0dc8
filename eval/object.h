// Binding, objects and copying: binding words of a block to a context, building objects
// from spec blocks (with or without a prototype), deep copies and function cloning.
#pragma once
#include "core/value.h"

struct Context;
struct Series;
struct Function_Record;

void Bind_Block(const Value *block, Context *ctx, bool forced);
void Bind_Spec(const Value *spec, Context *ctx);
// A copy of v in which every block and paren (and string and binary) reached is new.
void Copy_Deep(Value *out, const Value *v);
// copy/deep: replaces every block, paren, path, string and binary reached from the cells of
// s (a fresh copy) by a copy of its own, at any depth; original is the series s copies
// whole (so references back to it lead to s), or null when s holds only part of it.
void Copy_Cells_Deep(Series *s, Series *original);
void Copy_Rebind(Value *out, const Value *block, Context *old_frame, Context *new_frame,
                 Context *old_object, Context *new_object);
Function_Record *Clone_Function(Function_Record *f, Context *old_object, Context *new_object);
// Builds an object: prototype may be null; spec may be null (no spec); with_mode selects
// the field/value walk of `with`.
void Make_Object(Value *out, const Value *prototype, const Value *spec, bool with_mode = false);
