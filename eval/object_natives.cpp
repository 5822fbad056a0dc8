// Natives that read and write words and objects: bind, unbind, bound?, in, get, set,
// unset, value?, words-of, values-of, body-of, spec-of, construct and with.
#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "eval/object.h"

// Binds the blocks, parens and function bodies held in an object's fields to target, with forced
// binding. Nested objects are walked too, but a field whose context is the one being walked (such
// as self) is skipped. A depth above 64 stops the walk, which also cuts longer cycles between
// objects.
static void Bind_Object_Fields(Context *fields, Context *target, int depth) {
    if (depth > 64) return;
    for (int32_t i = 0; i < fields->count; i++) {
        Value *v = &fields->values[i];
        if (v->type == TYPE_BLOCK || v->type == TYPE_PAREN) Bind_Block(v, target, true);
        else if (v->type == TYPE_FUNCTION) Bind_Block(&v->func->body, target, true);
        else if (v->type == TYPE_OBJECT && v->context != fields) Bind_Object_Fields(v->context, target, depth + 1);
    }
}

// The words are rebound in place, so the result is the same series that was passed in. A word
// gives its own binding as the target, and an object gives its context. Any other target, or an
// unbound word, leaves the value untouched.
void N_bind(Value *out, Value *args, int) {
    *out = args[0];
    Context *target = nullptr;
    if (Is_Word_Type(args[1].type)) target = args[1].binding;
    else if (args[1].type == TYPE_OBJECT) target = args[1].context;
    if (!target) return;
    if (args[0].type == TYPE_BLOCK || args[0].type == TYPE_PAREN) Bind_Block(&args[0], target, true);
    else if (args[0].type == TYPE_OBJECT) Bind_Object_Fields(args[0].context, target, 0);
}

void N_unbind(Value *out, Value *args, int) { *out = args[0]; }
void N_bound_q(Value *out, Value *, int) { Set_Logic(out, 1); }

// Only the word's binding changes to the object's context. The field is not checked here, so a
// word naming no field still comes back bound to that object.
void N_in(Value *out, Value *args, int) {
    if (args[0].type != TYPE_OBJECT || args[1].type != TYPE_WORD) {
        Set_None(out);
        return;
    }
    *out = args[1];
    out->binding = args[0].context;
}

// A word with no variable gives none rather than raising an error.
void N_get(Value *out, Value *args, int) {
    if (!Is_Word_Type(args[0].type)) {
        Set_None(out);
        return;
    }
    Value *cell = Lookup_Word(&args[0]);
    if (cell) *out = *cell;
    else Set_None(out);
}

void N_set(Value *out, Value *args, int) {
    *out = args[1];
    if (Is_Word_Type(args[0].type)) {
        Set_Word_Value(&args[0], &args[1]);
        return;
    }
    // Words and values are paired by position from each block's current index, and the shorter
    // block sets the count. For example, set [a b c] [1 2] sets a and b and leaves c alone. A
    // non-word item still uses up its value.
    if (args[0].type == TYPE_BLOCK && args[1].type == TYPE_BLOCK) {
        int32_t n = Value_Remaining(&args[0]), m = Value_Remaining(&args[1]);
        int32_t pairs = n < m ? n : m;
        int32_t wi = Value_Index_Clamped(&args[0]), vi = Value_Index_Clamped(&args[1]);
        for (int32_t i = 0; i < pairs; i++) {
            Value word = *Cell_At(args[0].series, wi + i);
            Value v = *Cell_At(args[1].series, vi + i);
            if (Is_Word_Type(word.type)) Set_Word_Value(&word, &v);
        }
    }
}

// The result is always unset. The variable is changed only when the word has one.
void N_unset(Value *out, Value *args, int) {
    Set_Unset(out);
    if (!Is_Word_Type(args[0].type)) return;
    Value *cell = Lookup_Word(&args[0]);
    if (cell) Set_Unset(cell);
}

void N_value_q(Value *out, Value *args, int) {
    Value *cell = Is_Word_Type(args[0].type) ? Lookup_Word(&args[0]) : nullptr;
    Set_Logic(out, cell && cell->type != TYPE_UNSET);
}

static bool Is_Self(Context *ctx, int32_t i) { return strcmp(ctx->names[i], "self") == 0; }

// A new block of an object's fields except self: each field's name as a word of word_type
// (none: no names) and, when values is set, its value.
static void Fields_Block(Value *out, const Value *obj, int word_type, bool values) {
    Set_Block(out);
    if (obj->type != TYPE_OBJECT) return;
    Context *ctx = obj->context;
    for (int32_t i = 0; i < ctx->count; i++) {
        if (Is_Self(ctx, i)) continue;
        // values-of passes TYPE_NONE and gets values only, while words-of gets names only.
        if (word_type != TYPE_NONE) {
            Value w;
            Set_Word_Sym(&w, word_type, ctx->names[i], ctx->syms[i]);
            Append_Value(out->series, &w);
        }
        if (values) Append_Value(out->series, &ctx->values[i]);
    }
}

void N_words_of(Value *out, Value *args, int) {
    if (args[0].type == TYPE_FUNCTION) *out = args[0].func->spec;
    else Fields_Block(out, &args[0], TYPE_WORD, false);
}

void N_values_of(Value *out, Value *args, int) { Fields_Block(out, &args[0], TYPE_NONE, true); }

// For an object the result pairs set-words with values, so an object with a field a of 1 gives [a:
// 1].
void N_body_of(Value *out, Value *args, int) {
    if (args[0].type == TYPE_FUNCTION) *out = args[0].func->body;
    else Fields_Block(out, &args[0], TYPE_SET_WORD, true);
}

void N_spec_of(Value *out, Value *args, int) {
    if (args[0].type == TYPE_FUNCTION) {
        *out = args[0].func->spec;
        return;
    }
    Set_Block(out);
}

// There is no prototype, and the spec is walked in normal mode, so every expression in it is
// evaluated.
void N_construct(Value *out, Value *args, int) { Make_Object(out, nullptr, &args[0]); }

void N_with(Value *out, Value *args, int) {
    // A non-object or a non-block spec returns the first argument unchanged. Otherwise a clone of
    // it is built, and the block's word/value pairs are taken as written, with parens evaluated.
    if (args[0].type != TYPE_OBJECT || args[1].type != TYPE_BLOCK) {
        *out = args[0];
        return;
    }
    Make_Object(out, &args[0], &args[1], true);
}
