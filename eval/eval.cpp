// The evaluation loop: Do_Block walks a block expression by expression, Do_Next applies
// infix operators left to right, Eval_Item dispatches on one item's type. Words are found
// by symbol id through the chain of contexts that their binding (or the current context) starts.
#include "eval/eval.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "eval/path.h"
#include "text/mold.h"

int32_t Unwind_Flag = UNWIND_NONE;
Value Return_Slot;
Series *Eval_Position_Series = nullptr;
int32_t Eval_Position_Index = 0;
std::atomic<char *> Stack_Limit_Address{nullptr};

volatile sig_atomic_t Interrupt_Requested = 0;
// The stack limit in force while an interrupt keeps the real one out of reach.
static std::atomic<char *> Limit_Before_Interrupt{nullptr};
static char *const Limit_Out_Of_Reach = reinterpret_cast<char *>(UINTPTR_MAX);

void Request_Interrupt() {
    if (Interrupt_Requested) return;
    Limit_Before_Interrupt.store(Stack_Limit_Address.load(std::memory_order_relaxed), std::memory_order_relaxed);
    Stack_Limit_Address.store(Limit_Out_Of_Reach, std::memory_order_relaxed);
    Interrupt_Requested = 1;
}

void Clear_Interrupt() {
    if (!Interrupt_Requested) return;
    // the limit first: a Ctrl-C arriving in between then finds one still pending
    Stack_Limit_Address.store(Limit_Before_Interrupt.load(std::memory_order_relaxed), std::memory_order_relaxed);
    Interrupt_Requested = 0;
}

void Throw_Interrupt() {
    Clear_Interrupt();
    throw Interrupt_Jump();
}

void Throw_Stack_Overflow() {
    if (Interrupt_Requested) Throw_Interrupt();
    Throw_Error("stack-overflow");
}

// Assignments are hot, so the T2_SETTRACE switch is read again only after set-env changed
// the environment. Set_Trace is -1 until the switch is read, then 0 (off) or 1 (on): one test
// while it is off.
static int Set_Trace = -1;
void Environment_Changed() { Set_Trace = -1; }
__attribute__((noinline, cold)) static bool Set_Trace_Read() {
    if (Set_Trace < 0) Set_Trace = getenv("T2_SETTRACE") ? 1 : 0;
    return Set_Trace == 1;
}
static inline bool Set_Trace_On() { return Set_Trace != 0 && Set_Trace_Read(); }

static inline Value *Lookup_Word_Inline(const Value *word) {
    return Find_In_Chain_Sym(word->binding ? word->binding : Current_Context, word->sym);
}

Value *Lookup_Word(const Value *word) { return Lookup_Word_Inline(word); }

void Throw_Not_A_Block() { Throw_Expect_Arg("do", "block", "block!"); }

void Do_Block_In(Value *out, const Value *block, Context *ctx) { Do_Block_In_Place(out, block, ctx); }

// Operators on two integers are worked out here without a native call; each gives what
// its native gives (integer arithmetic wraps around, as the natives' does), and the cases
// that are not plain integer results go to the native.
static inline __attribute__((always_inline)) bool Integer_Operator(Value *out, int32_t op, int64_t a, int64_t b) {
    switch (op) {
    case IOP_ADD: Set_Integer(out, (int64_t)((uint64_t)a + (uint64_t)b)); return true;
    case IOP_SUBTRACT: Set_Integer(out, (int64_t)((uint64_t)a - (uint64_t)b)); return true;
    case IOP_MULTIPLY: Set_Integer(out, (int64_t)((uint64_t)a * (uint64_t)b)); return true;
    // a zero or -1 divisor, and a quotient that is not whole, are left to the native
    case IOP_DIVIDE:
        if (b == 0 || b == -1 || a % b != 0) return false;
        Set_Integer(out, a / b);
        return true;
    case IOP_REMAINDER:
        if (b == 0 || b == -1) return false;
        Set_Integer(out, a % b);
        return true;
    case IOP_LESSER: Set_Logic(out, a < b); return true;
    case IOP_GREATER: Set_Logic(out, a > b); return true;
    case IOP_LESSER_EQUAL: Set_Logic(out, a <= b); return true;
    case IOP_GREATER_EQUAL: Set_Logic(out, a >= b); return true;
    case IOP_EQUAL: Set_Logic(out, a == b); return true;
    case IOP_NOT_EQUAL: Set_Logic(out, a != b); return true;
    default: return false;
    }
}

// The word a set-word names, kept apart from the block, which may change while its value is computed.
// Its spelling is kept as its number; the text is read only when needed.
struct Set_Target {
    uint32_t spelling;
    uint32_t sym;
    Context *binding;
    const char *Name() const { return Spelling_Names[spelling]; }
};

static void Eval_Set_Word(Value *out, const Value *item, const Value *block, int32_t *index);
static void Eval_Other(Value *out, const Value *item);
static void Not_Defined_Diagnostic(const Value *block, int32_t after, const Value *word);
[[noreturn]] __attribute__((noinline, cold)) static void Throw_Not_Defined(const Value *block, int32_t after,
                                                                         const Value *word) {
    Not_Defined_Diagnostic(block, after, word);
    Throw_Error("not-defined", Word_Name(word));
}

static inline __attribute__((always_inline)) void Assign_Set_Word(const Set_Target &word, const Value *v);
static inline __attribute__((always_inline)) void Apply_Operators_Inline(Value *out, const Value *block,
                                                                         int32_t *index);

// One item's evaluation, written out in Do_Next (the evaluator's hottest path) and behind
// Eval_Item for its other caller; Do_Next also has a set-word's step written out in place.
// True when the step is complete, operators and all: a set-word's expression applied the
// operators after it, and only a native assigned to a word can make the word after it an
// operator.
template <bool Set_Word_In_Place = false>
static inline __attribute__((always_inline)) bool Eval_Item_Inline(Value *out, const Value *block, int32_t *index) {
    Series *s = block->series;
    int32_t at = *index;
    if (at >= s->length) {
        Set_Unset(out);
        return false;
    }
    Check_Stack();
    Eval_Position_Series = s;
    Eval_Position_Index = at;
    const Value *item = Cell_At(s, at);
    *index = at + 1;
    // words first, then the other kinds of item
    if (item->type == TYPE_WORD) {
        Value *cell = Lookup_Word_Inline(item);
        if (!cell) Throw_Not_Defined(block, at + 1, item);
        if (cell->type == TYPE_FUNCTION || cell->type == TYPE_NATIVE || cell->type == TYPE_ROUTINE) {
            Apply_Function(out, cell->func, block, index);
            return false;
        }
        *out = *cell;
        return false;
    }
    switch (item->type) {
    case TYPE_SET_WORD:
        if constexpr (Set_Word_In_Place) {
            Set_Target word{Word_Spelling(item), item->sym, item->binding};
            Eval_Item_Inline(out, block, index);
            Apply_Operators_Inline(out, block, index);
            Assign_Set_Word(word, out);
        } else {
            Eval_Set_Word(out, item, block, index);
        }
        return out->type != TYPE_NATIVE;
    case TYPE_PAREN: {
        Value paren = *item;  // the block may change while the paren runs
        Do_Block_In_Place(out, &paren, Current_Context);
        return false;
    }
    case TYPE_PATH:
        Eval_Path(out, item, block, index);  // which reads the item first
        return false;
    case TYPE_SET_PATH:
        Eval_Set_Path(out, item, block, index);
        return false;
    case TYPE_GET_WORD:
    case TYPE_LIT_WORD:
    case TYPE_GET_PATH:
        Eval_Other(out, item);
        return false;
    default:
        *out = *item;
        return false;
    }
}

void Eval_Item(Value *out, const Value *block, int32_t *index) { (void)Eval_Item_Inline(out, block, index); }

// An operator on anything but two integers: its native is called with both values.
__attribute__((noinline)) static void Apply_Operator_Call(Value *out, Function_Record *op, const Value *operand) {
    Value args[2];
    args[0] = *out;
    args[1] = *operand;
    Call_Function(out, op, args, 2);
}

// After each item, the words that follow are applied as operators for as long as they name
// one. The operator test ignores the word's own binding: it looks through the current chain.
static inline __attribute__((always_inline)) void Apply_Operators_Inline(Value *out, const Value *block,
                                                                         int32_t *index) {
    Series *s = block->series;
    for (;;) {
        int32_t at = *index;
        if (at >= s->length) return;
        const Value *item = Cell_At(s, at);
        if (item->type != TYPE_WORD) return;
        Value *cell = Find_In_Chain_Sym(Current_Context, item->sym);
        if (!cell || cell->type != TYPE_NATIVE || !cell->func->infix) return;
        Function_Record *op = cell->func;
        *index = at + 1;
        // the right operand: one item (a plain value or a word naming one is simply taken, and
        // read where it is)
        const Value *right = at + 1 < s->length ? Cell_At(s, at + 1) : nullptr;
        const Value *operand = nullptr;
        if (right && Evaluates_To_Itself(right->type)) operand = right;
        else if (right && right->type == TYPE_WORD) {
            operand = Lookup_Word_Inline(right);
            if (operand && Is_Function_Type(operand->type)) operand = nullptr;
        }
        Value evaluated;
        if (operand) {
            Eval_Position_Index = at + 1;
            *index = at + 2;
        } else {
            // out is this step's own result, which nothing the right side runs can reach
            Eval_Item(&evaluated, block, index);
            operand = &evaluated;
        }
        if (out->type == TYPE_INTEGER && operand->type == TYPE_INTEGER && op->integer_op &&
            Integer_Operator(out, op->integer_op, out->integer, operand->integer))
            continue;
        Apply_Operator_Call(out, op, operand);
    }
}

__attribute__((noinline)) static void Apply_Operators_General(Value *out, const Value *block, int32_t *index) {
    Apply_Operators_Inline(out, block, index);
}

// Operators after an argument, most often one operator on two integers (n - 1, i < 10): those
// are applied here, in a routine that needs no registers saved, and anything else from the
// first operator that is not of that kind on goes to the general loop.
void Apply_Operators(Value *out, const Value *block, int32_t *index) {
    Series *s = block->series;
    for (;;) {
        int32_t at = *index;
        if (at >= s->length) return;
        const Value *item = Cell_At(s, at);
        if (item->type != TYPE_WORD) return;
        // a look-up not remembered (or a word that names nothing) goes to the general loop too
        Value *cell = Peek_Chain_Memo(Current_Context, item->sym);
        if (!cell) return Apply_Operators_General(out, block, index);
        if (cell->type != TYPE_NATIVE || !cell->func->infix) return;
        if (at + 1 >= s->length || out->type != TYPE_INTEGER || Cell_At(s, at + 1)->type != TYPE_INTEGER)
            return Apply_Operators_General(out, block, index);
        int32_t op = cell->func->integer_op;
        if (!op || !Integer_Operator(out, op, out->integer, Cell_At(s, at + 1)->integer))
            return Apply_Operators_General(out, block, index);
        Eval_Position_Index = at + 1;
        *index = at + 2;
    }
}

void Do_Next(Value *out, const Value *block, int32_t *index) {
    if (Eval_Item_Inline<true>(out, block, index)) return;
    Apply_Operators_Inline(out, block, index);
}

static void Not_Defined_Diagnostic(const Value *block, int32_t after, const Value *word) {
    Series *s = block->series;
    fflush(stdout);
    fprintf(stderr, "** not-defined '%s' idx=%d len=%d root?=%d near:", Word_Name(word), after, s->length,
            Find_Word_Sym(Root_Context, word->sym) ? 1 : 0);
    int32_t from = after - 6 < 0 ? 0 : after - 6;
    int32_t upto = after + 5 > s->length - 1 ? s->length - 1 : after + 5;
    for (int32_t i = from; i <= upto; i++) fprintf(stderr, " %s", Mold_To_Text(Cell_At(s, i)));
    fprintf(stderr, "\n");
}

// A function or native stored under a name takes that name (natives made by the library
// find their row of the natives table by it).
__attribute__((noinline)) static void Name_Function(const Set_Target &word, const Value *v) {
    if (v->type == TYPE_NATIVE && v->func->native_index < 0 && !v->func->is_routine && !v->func->host_handler) {
        Resolve_Native_Row(v->func, Find_Native_Row(word.Name()));
        v->func->name = word.Name();
    }
    if (v->type == TYPE_FUNCTION && !v->func->name) v->func->name = word.Name();
}

// Stores v under the set-word's name: a bound set-word writes its own context only;
// an unbound one overwrites the first hit on the current chain, else makes a root word.
static inline __attribute__((always_inline)) void Assign_Set_Word(const Set_Target &word, const Value *v) {
    if (Set_Trace_On()) {
        const char *n = word.Name();
        if (!strcmp(n, "facet-words") || !strcmp(n, "vid-words") || !strcmp(n, "track"))
            fprintf(stderr, "SET %s wc=%p Current=%p Root=%p\n", n, (void *)word.binding,
                    (void *)Current_Context, (void *)Root_Context);
    }
    if ((v->type == TYPE_NATIVE) | (v->type == TYPE_FUNCTION)) [[unlikely]]
        Name_Function(word, v);
    if (Context *c = word.binding) {
        // a remembered look-up from the word's own context that found the word there
        Value *cell = Peek_Chain_Memo(c, word.sym);
        if (cell && cell >= c->values && cell < c->values + c->count) *cell = *v;
        else Set_Or_Add_Sym(c, word.Name(), word.sym, v);
        return;
    }
    Value *cell = Find_In_Chain_Sym(Current_Context, word.sym);
    if (cell) *cell = *v;
    else Context_Append_Sym(Root_Context, word.Name(), word.sym, v);
}

void Set_Word_Value(const Value *word, const Value *v) {
    if (word->binding) {
        Value *cell = Find_In_Chain_Sym(word->binding, word->sym);
        if (cell) *cell = *v;
        else Context_Append_Sym(word->binding, Word_Name(word), word->sym, v);
        return;
    }
    Value *cell = Find_In_Chain_Sym(Current_Context, word->sym);
    if (cell) *cell = *v;
    else Context_Append_Sym(Root_Context, Word_Name(word), word->sym, v);
}

// The items that are not a plain word or a plain value: kept out of Eval_Item so that the
// common cases run without the set-up these need.
__attribute__((noinline)) static void Eval_Set_Word(Value *out, const Value *item, const Value *block,
                                                    int32_t *index) {
    Set_Target word{Word_Spelling(item), item->sym, item->binding};
    // the step of the expression after the set-word, written out here rather than called
    Eval_Item_Inline(out, block, index);
    Apply_Operators_Inline(out, block, index);
    Assign_Set_Word(word, out);
}

__attribute__((noinline)) static void Eval_Other(Value *out, const Value *item) {
    switch (item->type) {
    case TYPE_GET_WORD: {
        Value *cell = Lookup_Word_Inline(item);
        if (!cell) Throw_Error("not-defined", Word_Name(item));
        *out = *cell;
        return;
    }
    case TYPE_LIT_WORD:
        *out = *item;
        out->type = TYPE_WORD;
        return;
    case TYPE_PAREN: {
        Value paren = *item;
        Do_Block_In(out, &paren, Current_Context);
        return;
    }
    case TYPE_GET_PATH: {
        Value path = *item;
        Eval_Get_Path(out, &path);
        return;
    }
    default:
        *out = *item;
        return;
    }
}


void Eval_Simple(Value *out, const Value *v) {
    switch (v->type) {
    case TYPE_WORD:
    case TYPE_GET_WORD: {
        Value *cell = Lookup_Word(v);
        if (!cell) Throw_Error("not-defined", Word_Name(v));
        *out = *cell;
        return;
    }
    case TYPE_LIT_WORD:
        *out = *v;
        out->type = TYPE_WORD;
        return;
    case TYPE_PAREN: {
        Value paren = *v;
        Do_Block_In(out, &paren, Current_Context);
        return;
    }
    default:
        *out = *v;
        return;
    }
}

void Reduce_Block(Value *out, const Value *v) {
    if (v->type != TYPE_BLOCK && v->type != TYPE_PAREN) {
        *out = *v;
        return;
    }
    Value block = *v;
    Series *result = Make_Series(KIND_CELLS, 8);
    int32_t index = block.index < 0 ? 0 : block.index;
    while (index < block.series->length) {
        Value item;
        Do_Next(&item, &block, &index);
        Append_Value(result, &item);
        if (Unwind_Flag != UNWIND_NONE) break;
    }
    Set_Series(out, TYPE_BLOCK, result, 0);
}
