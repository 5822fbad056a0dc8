// Natives that make and apply functions: func, does, native (and its aliases action, op,
// routine), use, apply, infix, type?, return and exit.
#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"

// Builds a function from the spec block in args[0] and the body in args[1].
void N_func(Value *out, Value *args, int) {
    Set_Function_Value(out, Make_Function(&args[0], &args[1]));
}

void N_does(Value *out, Value *args, int) {
    // does is func with an empty spec, so the function takes no arguments.
    Value spec;
    Set_Block(&spec);
    Set_Function_Value(out, Make_Function(&spec, &args[0]));
}

// The record has no name and row -1, so it is tied to no natives-table handler; the spec value is
// stored on the record as well as parsed into it.
static void Make_Unresolved_Native(Value *out, Value *args) {
    Function_Record *f = Make_Native_Record(nullptr, "", -1);
    f->spec = args[0];
    Parse_Spec(f, &args[0]);
    Set_Function_Value(out, f);
}

// native, action, op and routine all build the same unresolved record.
void N_native(Value *out, Value *args, int) { Make_Unresolved_Native(out, args); }
void N_action(Value *out, Value *args, int) { Make_Unresolved_Native(out, args); }
void N_op(Value *out, Value *args, int) { Make_Unresolved_Native(out, args); }
void N_routine(Value *out, Value *args, int) { Make_Unresolved_Native(out, args); }

void N_use(Value *out, Value *args, int) {
    // A new context made from the current one; use's words live there, and the body runs in it.
    Context *ctx = Make_Context(Current_Context);
    Value unset;
    Set_Unset(&unset);
    if (Is_Block_Type(args[0].type)) {
        Series *s = args[0].series;
        // Reads the block from its head, not from its index; items that are not plain words are
        // skipped.
        for (int32_t i = 0; i < s->length; i++) {
            Value *w = Cell_At(s, i);
            if (w->type == TYPE_WORD) Context_Append_Sym(ctx, Word_Name(w), w->sym, &unset);
        }
    } else if (args[0].type == TYPE_WORD) {
        Context_Append_Sym(ctx, Word_Name(&args[0]), args[0].sym, &unset);
    }
    Do_Block_In(out, &args[1], ctx);
}

void N_apply(Value *out, Value *args, int) {
    // Anything but a function or native applied to a block gives none rather than an error.
    if ((args[0].type != TYPE_FUNCTION && args[0].type != TYPE_NATIVE) || args[1].type != TYPE_BLOCK) {
        Set_None(out);
        return;
    }
    Function_Record *f = args[0].func;
    Value call[ARG_SLOTS];
    memset(call, 0, sizeof call);
    // 64 values, or as many as the function has argument cells when it has more
    int n = Value_Remaining(&args[1]), most = f->slot_total > 64 ? f->slot_total : 64;
    if (n > most) n = most;
    int32_t from = Value_Index_Clamped(&args[1]);
    // Values are copied from the block's current index, so apply f next blk starts at the second
    // value.
    for (int i = 0; i < n; i++) call[i] = *Cell_At(args[1].series, from + i);
    // Slots past the block's values stay none!, so natives may read them.
    Call_Function(out, f, call, n);
}

void N_infix(Value *out, Value *args, int) {
    Set_None(out);
    if (!Is_Word_Type(args[1].type) || args[0].type != TYPE_STRING) return;
    // The word is looked up by symbol through the current context's chain.
    Value *cell = Find_In_Chain_Sym(Current_Context, args[1].sym);
    if (!cell || (cell->type != TYPE_FUNCTION && cell->type != TYPE_NATIVE)) return;
    Value fn = *cell;
    Set_Or_Add(Current_Context, Text_At(args[0].series, Value_Index_Clamped(&args[0])), &fn);
    // The flag goes on the record fn points at, so it applies to every value sharing that native.
    if (fn.type == TYPE_NATIVE) fn.func->infix = 1;
}

void N_type_q(Value *out, Value *args, int) { Set_Datatype(out, args[0].type); }

void N_return(Value *out, Value *args, int) {
    // Only flags the unwind; a loop that sees UNWIND_RETURN stops and leaves it pending for the
    // enclosing call.
    Return_Slot = args[0];
    Unwind_Flag = UNWIND_RETURN;
    Set_None(out);
}

void N_exit(Value *out, Value *, int) {
    Set_None(&Return_Slot);
    Unwind_Flag = UNWIND_RETURN;
    Set_None(out);
}

void N_break(Value *out, Value *, int) {
    // Loops clear this flag when they stop, so a break ends only the innermost loop.
    Unwind_Flag = UNWIND_BREAK;
    Set_None(out);
}
