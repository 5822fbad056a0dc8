// The choosing and building natives: if, either, unless, all, any, case, switch, and the
// block builders reduce, compose, comment, collect and keep. Blocks run with Do_Block in the
// current context; a pending break or return stops a walk and is left for its owner.
#include <cstring>
#include <strings.h>

#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "core/compare.h"

// --- conditionals ----------------------------------------------------------------

void N_if(Value *out, Value *args, int) {
    Value body = args[1];
    if (Value_Is_True(&args[0])) Do_Block_In_Place(out, &body, Current_Context);
    else Set_None(out);
}

void N_either(Value *out, Value *args, int) {
    Value body = Value_Is_True(&args[0]) ? args[1] : args[2];
    Do_Block_In_Place(out, &body, Current_Context);
}

void N_unless(Value *out, Value *args, int) {
    Value body = args[1];
    if (Value_Is_True(&args[0])) Set_None(out);
    else Do_Block_In_Place(out, &body, Current_Context);
}

// --- all and any -------------------------------------------------------------------

// Both walk the block from its index, one expression at a time; a pending break or return
// ends the walk with the value that set it.
void N_all(Value *out, Value *args, int) {
    Value block = args[0];
    if (block.type != TYPE_BLOCK) {
        *out = block;
        return;
    }
    Set_None(out);
    int32_t index = Value_Index_Clamped(&block);
    while (index < block.series->length) {
        Do_Next(out, &block, &index);
        if (Unwind_Flag != UNWIND_NONE) return;
        if (!Value_Is_True(out)) {
            Set_None(out);
            return;
        }
    }
}

void N_any(Value *out, Value *args, int) {
    Value block = args[0];
    if (block.type != TYPE_BLOCK) {
        *out = block;
        return;
    }
    int32_t index = Value_Index_Clamped(&block);
    while (index < block.series->length) {
        Do_Next(out, &block, &index);
        if (Unwind_Flag != UNWIND_NONE) return;
        if (Value_Is_True(out)) return;
    }
    Set_None(out);
}

// --- case and switch ---------------------------------------------------------------

// A chosen branch: blocks and parens run, anything else is taken like a plain value
// (a word gives its value without being called).
static void Run_Branch(Value *out, const Value *branch) {
    if (branch->type == TYPE_BLOCK || branch->type == TYPE_PAREN) {
        Value body = *branch;
        Do_Block(out, &body);
        return;
    }
    Eval_Simple(out, branch);
}

void N_case(Value *out, Value *args, int count) {
    Value block = args[0];
    bool all = count > 1 && Value_Is_True(&args[1]);
    Set_None(out);
    if (block.type != TYPE_BLOCK) return;
    block.index = 0;
    Series *s = block.series;
    int32_t index = 0;
    while (index < s->length) {
        Value cond;
        Do_Next(&cond, &block, &index);
        if (Unwind_Flag != UNWIND_NONE) {
            *out = cond;
            return;
        }
        bool chosen = Value_Is_True(&cond);
        if (index >= s->length) {
            // a condition with nothing after it stands for its own branch
            if (chosen) *out = cond;
            return;
        }
        Value branch = *Cell_At(s, index++);
        if (!chosen) continue;
        Run_Branch(out, &branch);
        if (!all || Unwind_Flag != UNWIND_NONE) return;
    }
}

static bool Is_Word_Like(int t) { return t >= TYPE_WORD && t <= TYPE_LIT_WORD; }

// A datatype matches a word of its own name, with or without the final "!".
static bool Datatype_Names_Word(const Value *type, const Value *word) {
    const char *name = Type_Code_Name(type->datatype);
    const char *spelling = Word_Name(word);
    if (strcasecmp(name, spelling) == 0) return true;
    size_t n = strlen(name);
    return n > 1 && name[n - 1] == '!' && strlen(spelling) == n - 1 && strncasecmp(name, spelling, n - 1) == 0;
}

static bool Switch_Candidate_Matches(const Value *value, const Value *candidate) {
    if (Values_Equal(value, candidate, false)) return true;
    if (value->type == TYPE_DATATYPE && Is_Word_Like(candidate->type)) return Datatype_Names_Word(value, candidate);
    if (candidate->type == TYPE_DATATYPE && Is_Word_Like(value->type)) return Datatype_Names_Word(candidate, value);
    return false;
}

void N_switch(Value *out, Value *args, int count) {
    Value value = args[0], cases = args[1];
    Set_None(out);
    if (cases.type != TYPE_BLOCK) return;
    Series *s = cases.series;
    bool matched = false;
    // several candidates may share the body that follows them
    for (int32_t i = 0; i < s->length; i++) {
        Value item = *Cell_At(s, i);
        if (item.type == TYPE_BLOCK || item.type == TYPE_PAREN) {
            if (!matched) continue;
            Do_Block(out, &item);
            return;
        }
        if (!matched) matched = Switch_Candidate_Matches(&value, &item);
    }
    if (count > 3 && Value_Is_True(&args[2])) {
        Value fallback = args[3];
        Run_Branch(out, &fallback);
    }
}

// --- block builders ----------------------------------------------------------------

void N_reduce(Value *out, Value *args, int) {
    Value block = args[0];
    Reduce_Block(out, &block);
}

void N_comment(Value *out, Value *, int) { Set_None(out); }

// compose block /deep /only
enum { COMPOSE_BLOCK = 0, COMPOSE_DEEP = 1, COMPOSE_ONLY = 2 };

// A new block of source's items from its head with each paren replaced by its value: a
// one-element block result gives its element (unless only), any other block stays one value.
// With deep, nested blocks are composed the same way; otherwise they are left as written.
static void Compose_Into(Value *out, Series *source, int type, bool deep, bool only) {
    Check_Stack();
    Series *result = Make_Series(KIND_CELLS, source->length > 0 ? source->length : 1);
    Set_Series(out, type, result, 0);
    for (int32_t i = 0; i < source->length; i++) {
        Value item = *Cell_At(source, i);
        if (item.type == TYPE_BLOCK && deep) {
            Value inner;
            Compose_Into(&inner, item.series, TYPE_BLOCK, true, only);
            inner.index = item.index;
            Append_Value(result, &inner);
            if (Unwind_Flag != UNWIND_NONE) return;
            continue;
        }
        if (item.type != TYPE_PAREN) {
            Append_Value(result, &item);
            continue;
        }
        Value v;
        Do_Block(&v, &item);
        if (Unwind_Flag != UNWIND_NONE) return;
        if (!only && v.type == TYPE_BLOCK && v.series->length - Value_Index_Clamped(&v) == 1)
            Append_Value(result, Cell_At(v.series, Value_Index_Clamped(&v)));
        else Append_Value(result, &v);
    }
}

void N_compose(Value *out, Value *args, int count) {
    Value block = args[COMPOSE_BLOCK];
    if (block.type != TYPE_BLOCK && block.type != TYPE_PAREN) {
        *out = block;
        return;
    }
    bool deep = count > COMPOSE_DEEP && Value_Is_True(&args[COMPOSE_DEEP]);
    bool only = count > COMPOSE_ONLY && Value_Is_True(&args[COMPOSE_ONLY]);
    Compose_Into(out, block.series, TYPE_BLOCK, deep, only);
}

// The block that keep appends to while a collect runs; each collect saves the outer one
// and puts it back however its body ends.
static Value Collect_Target;
static bool Collecting = false;

struct Collect_Scope {
    Value saved_target;
    bool saved_collecting;
    Collect_Scope() : saved_target(Collect_Target), saved_collecting(Collecting) {
        Set_Block(&Collect_Target);
        Collecting = true;
    }
    ~Collect_Scope() {
        Collect_Target = saved_target;
        Collecting = saved_collecting;
    }
};

void N_collect(Value *out, Value *args, int) {
    Value body = args[0];
    Collect_Scope scope;
    Value ignored;
    Do_Block(&ignored, &body);
    *out = Collect_Target;
}

void N_keep(Value *out, Value *args, int) {
    *out = args[0];
    if (Collecting && Collect_Target.type == TYPE_BLOCK) Append_Value(Collect_Target.series, &args[0]);
}
