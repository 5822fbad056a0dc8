// The evaluation loop: blocks are walked expression by expression, words are resolved
// through context chains at run time, infix operators are applied left to right.
#pragma once
#include <cstdint>

#include "core/value.h"

struct Context;

enum Unwind_Code : int32_t { UNWIND_NONE = 0, UNWIND_BREAK = 1, UNWIND_RETURN = 2 };

extern int32_t Unwind_Flag;
extern Value Return_Slot;
extern Value Eval_Position_Block;
extern int32_t Eval_Position_Index;

// The lowest address the machine stack may reach before "stack-overflow" is raised
// (null: no limit). Deeply recursive routines call Check_Stack.
extern char *Stack_Limit_Address;
[[noreturn]] void Throw_Stack_Overflow();
inline void Check_Stack() {
    char probe;
    if (&probe < Stack_Limit_Address) Throw_Stack_Overflow();
}

void Do_Block(Value *out, const Value *block);
// Evaluates the block with ctx as the current context for its duration.
void Do_Block_In(Value *out, const Value *block, Context *ctx);
void Do_Next(Value *out, const Value *block, int32_t *index);
void Eval_Item(Value *out, const Value *block, int32_t *index);
void Eval_Simple(Value *out, const Value *v);
Value *Lookup_Word(const Value *word);
void Reduce_Block(Value *out, const Value *v);
// Called whenever the process environment changes (set-env), so cached switches are read again.
void Environment_Changed();
// Assigns a value to a word the way set does (bound: its context; unbound: current chain, else root).
void Set_Word_Value(const Value *word, const Value *v);
