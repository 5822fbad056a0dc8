// The evaluation loop: blocks are walked expression by expression, words are resolved
// through context chains at run time, infix operators are applied left to right.
#pragma once
#include <atomic>
#include <csignal>
#include <cstdint>

#include "core/context.h"
#include "core/series.h"
#include "core/value.h"

struct Context;
struct Series;

enum Unwind_Code : int32_t { UNWIND_NONE = 0, UNWIND_BREAK = 1, UNWIND_RETURN = 2 };

extern int32_t Unwind_Flag;
extern Value Return_Slot;
// Where evaluation stands (the block's series and the item's position), for error traces.
extern Series *Eval_Position_Series;
extern int32_t Eval_Position_Index;

// The lowest address the machine stack may reach before "stack-overflow" is raised
// (null: no limit). Deeply recursive routines call Check_Stack, and so does every step of
// evaluation; that is also where a Ctrl-C at the console stops running code: the interrupt
// moves the limit out of reach, so the check costs nothing more while none is pending.
extern std::atomic<char *> Stack_Limit_Address;
[[noreturn]] void Throw_Stack_Overflow();
inline void Check_Stack() {
    char probe;
    if (&probe < Stack_Limit_Address.load(std::memory_order_relaxed)) Throw_Stack_Overflow();
}

// Set by Request_Interrupt, the one thing the console's Ctrl-C handler calls (it is safe in
// a signal handler). Evaluation then raises Interrupt_Jump at its next step or loop round.
extern volatile sig_atomic_t Interrupt_Requested;
void Request_Interrupt();
// Forgets a pending interrupt (the console does, once it has dealt with the Ctrl-C itself).
void Clear_Interrupt();
[[noreturn]] void Throw_Interrupt();
inline void Check_Interrupt() {
    if (Interrupt_Requested) Throw_Interrupt();
}

void Do_Next(Value *out, const Value *block, int32_t *index);
[[noreturn]] void Throw_Not_A_Block();
// Do_Block_In written out in place, for the natives that run blocks most (loops, conditionals).
inline __attribute__((always_inline)) void Do_Block_In_Place(Value *out, const Value *block, Context *ctx) {
    if (!Is_Block_Type(block->type)) [[unlikely]]
        Throw_Not_A_Block();
    Series *s = block->series;
    int32_t index = block->index < 0 ? 0 : block->index;
    // every step writes out, so only an empty block (or a pending break or return) sets it here
    if (index >= s->length || Unwind_Flag != UNWIND_NONE) {
        Set_Unset(out);
        return;
    }
    Context *saved = Current_Context;
    Current_Context = ctx;
    do Do_Next(out, block, &index);
    while (index < s->length && Unwind_Flag == UNWIND_NONE);
    Current_Context = saved;
}
// Evaluates the block with ctx as the current context for its duration.
void Do_Block_In(Value *out, const Value *block, Context *ctx);
inline void Do_Block(Value *out, const Value *block) { Do_Block_In(out, block, Current_Context); }
void Eval_Item(Value *out, const Value *block, int32_t *index);

// Do_Next for an argument, taking the common cases without a full evaluation step: a value that
// evaluates to itself, or a word naming something other than a function, when the item after it
// is not a word (so no operator can follow). Items that evaluate to themselves are all but words,
// parens and paths (a lit-path too evaluates to itself).
constexpr uint64_t Self_Evaluating_Types =
    ~((1ull << TYPE_WORD) | (1ull << TYPE_SET_WORD) | (1ull << TYPE_GET_WORD) | (1ull << TYPE_LIT_WORD) |
      (1ull << TYPE_PAREN) | (1ull << TYPE_PATH) | (1ull << TYPE_SET_PATH) | (1ull << TYPE_GET_PATH));
static_assert(TYPE_COUNT <= 64, "a type set fits one machine word");
inline bool Evaluates_To_Itself(int t) { return (Self_Evaluating_Types >> t) & 1; }
// Applies the operators that follow the value in out, from *index on (the second half of Do_Next).
void Apply_Operators(Value *out, const Value *block, int32_t *index);
inline __attribute__((always_inline)) void Eval_Argument(Value *out, const Value *block, int32_t *index) {
    Series *s = block->series;
    int32_t at = *index;
    if (at < s->length) {
        const Value *item = Cell_At(s, at);
        const Value *cell = nullptr;
        if (Evaluates_To_Itself(item->type)) cell = item;
        else if (item->type == TYPE_WORD) {
            cell = Find_In_Chain_Sym(item->binding ? item->binding : Current_Context, item->sym);
            if (cell && Is_Function_Type(cell->type)) cell = nullptr;
        }
        if (cell) {
            *out = *cell;
            Eval_Position_Series = s;
            Eval_Position_Index = at;
            *index = at + 1;
            if (at + 1 < s->length && Cell_At(s, at + 1)->type == TYPE_WORD) Apply_Operators(out, block, index);
            return;
        }
    }
    Do_Next(out, block, index);
}
void Eval_Simple(Value *out, const Value *v);
// The cell a word names: through its binding's chain, or the current context's when unbound.
Value *Lookup_Word(const Value *word);
void Reduce_Block(Value *out, const Value *v);
// Called whenever the process environment changes (set-env), so cached switches are read again.
void Environment_Changed();
// Assigns a value to a word the way set does (bound: its context; unbound: current chain, else root).
void Set_Word_Value(const Value *word, const Value *v);
