// Binding, objects and copying: binding words of a block to a context, building objects
// from spec blocks (with or without a prototype), deep copies and function cloning.
#pragma once
#include "core/value.h"

struct Context;
struct Function_Record;

void Bind_Block(const Value *block, Context *ctx, bool forced);
void Bind_Spec(const Value *spec, Context *ctx);
void Copy_Deep(Value *out, const Value *v);
void Copy_Rebind(Value *out, const Value *block, Context *old_frame, Context *new_frame,
                 Context *old_object, Context *new_object);
Function_Record *Clone_Function(Function_Record *f, Context *old_object, Context *new_object);
// Builds an object: prototype may be null; spec may be null (no spec); with_mode selects
// the field/value walk of `with`.
void Make_Object(Value *out, const Value *prototype, const Value *spec, bool with_mode = false);
