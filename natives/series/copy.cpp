// copy: new strings, binaries, blocks and objects. copy/deep copies the blocks, parens,
// paths, strings and binaries inside a block at every depth, keeping its shape (cycles too).
#include <cstring>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/object.h"
#include "eval/function.h"
#include "natives/series/series_args.h"

// Argument cells of copy.
enum { COPY_VALUE = 0, COPY_PART = 1, COPY_RANGE = 2, COPY_DEEP = 3 };

// A new series of the same kind holding n elements of v's series from its index.
static Series *Copy_Span(const Value *v, int64_t n) {
    Series *from = v->series;
    Series *s = Make_Series(from->kind, n);
    int32_t at = (int32_t)Clamped_Index(v);
    if (from->kind == KIND_CELLS) {
        memcpy((void *)s->data.cells, Cell_At(from, at), sizeof(Value) * (size_t)n);
        s->length = (int32_t)n;
    } else {
        Append_Bytes(s, Bytes_At(from, at), (size_t)n);
    }
    return s;
}

static void Copy_Object(Value *out, const Value *obj) {
    Context *old = obj->context;
    if (!old) {
        *out = *obj;
        return;
    }
    Context *ctx = Make_Context(old->parent);
    for (int32_t i = 0; i < old->count; i++) Context_Append_Sym(ctx, old->names[i], old->syms[i], &old->values[i]);
    Set_Object(out, ctx);
}

// copy with no refinements; part is the number of elements to take from the index.
static void Copy_Value(Value *out, const Value *v, int64_t part, bool deep) {
    switch (v->type) {
    case TYPE_STRING:
    case TYPE_BINARY:
    case TYPE_BLOCK:
    case TYPE_PAREN: {
        if (!v->series) break;
        int64_t n = Remaining(v);
        if (part >= 0 && part < n) n = part;
        Series *s = Copy_Span(v, n);
        if (deep && s->kind == KIND_CELLS) {
            bool whole = Clamped_Index(v) == 0 && n == v->series->length;
            Copy_Cells_Deep(s, whole ? v->series : nullptr);
        }
        Set_Series(out, v->type, s, 0);
        return;
    }
    case TYPE_OBJECT:
        Copy_Object(out, v);
        return;
    default:
        break;
    }
    *out = *v;
}

void N_copy(Value *out, Value *args, int count) {
    int64_t part = -1;
    if (Ref_Set(args, count, COPY_PART)) part = Part_Count(&args[COPY_VALUE], Ref_Arg(args, count, COPY_RANGE), 0);
    Copy_Value(out, &args[COPY_VALUE], part, Ref_Set(args, count, COPY_DEEP));
}
