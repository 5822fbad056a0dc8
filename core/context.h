// Contexts: ordered tables of (name, value) pairs with a parent link, behind the root
// context, objects and function frames. Lookup ignores letter case and the newest entry
// of a name wins; large contexts keep a hash index from symbol id to slot. Chain look-ups
// are remembered per (starting context, symbol) until some context a remembered look-up
// passed through gains or loses words; so are look-ups of an object's own fields.
#pragma once
#include <cstdint>

#include "core/value.h"

struct Context {
    int32_t refcount;
    int32_t count;
    int32_t capacity;
    const char **names;   // interned spellings
    uint32_t *syms;       // case-folded symbol ids, parallel to names
    Value *values;        // parallel to names
    Context *parent;
    int32_t *index;       // hash index (symbol -> newest slot), null while the context is small
    int32_t index_capacity;
    int32_t looked_up;    // a remembered chain look-up passed through this context
};

extern Context *Root_Context;
extern Context *Current_Context;

Context *Make_Context(Context *parent);
Value *Find_Word(Context *ctx, const char *name);
Value *Find_Word_Sym(Context *ctx, uint32_t sym);
int32_t Find_Slot_Sym(Context *ctx, uint32_t sym);  // -1 when absent
int32_t Context_Append(Context *ctx, const char *name, const Value *value);
int32_t Context_Append_Sym(Context *ctx, const char *interned, uint32_t sym, const Value *value);
void Set_Or_Add(Context *ctx, const char *name, const Value *value);
void Set_Or_Add_Sym(Context *ctx, const char *interned, uint32_t sym, const Value *value);
Value *Find_In_Chain(Context *ctx, const char *name);
// Remembered chain look-ups (see context.cpp): the hit is checked inline, a miss walks the chain.
struct Chain_Memo {
    Context *start;
    Value *cell;
    uint64_t stamp;
    uint32_t sym;
    uint32_t own;  // the cell is start's own (the word was found in start itself)
};
enum { Chain_Memo_Size = 4096 };
extern Chain_Memo *Chain_Memos;
extern uint64_t Layout_Stamp;
inline Chain_Memo &Chain_Memo_Of(Context *ctx, uint32_t sym) {
    return Chain_Memos[(((uintptr_t)ctx >> 4) ^ (sym * 2654435761u)) & (Chain_Memo_Size - 1)];
}
Value *Find_In_Chain_Walk(Context *ctx, uint32_t sym);
// Remembered look-ups always start from a context, and Layout_Stamp is never 0, so an empty
// entry (or a null ctx) matches nothing.
inline Value *Find_In_Chain_Sym(Context *ctx, uint32_t sym) {
    const Chain_Memo &memo = Chain_Memo_Of(ctx, sym);
    if (memo.start == ctx && memo.sym == sym && memo.stamp == Layout_Stamp) return memo.cell;
    return Find_In_Chain_Walk(ctx, sym);
}
// The remembered cell of (ctx, sym) when a valid look-up is remembered, else null; walks nothing.
inline Value *Peek_Chain_Memo(Context *ctx, uint32_t sym) {
    const Chain_Memo &memo = Chain_Memo_Of(ctx, sym);
    if (memo.start == ctx && memo.sym == sym && memo.stamp == Layout_Stamp) return memo.cell;
    return nullptr;
}
// The field sym of ctx itself, never of its parents (an object's field), or null. A look-up is
// remembered as the chain look-up from ctx would be, which gives the same cell whenever ctx holds
// the word; a remembered chain look-up that found the word further out is not used.
Value *Find_Field_Walk(Context *ctx, uint32_t sym);
inline Value *Peek_Field_Memo(Context *ctx, uint32_t sym) {
    const Chain_Memo &memo = Chain_Memo_Of(ctx, sym);
    if (memo.start == ctx && memo.sym == sym && memo.own && memo.stamp == Layout_Stamp) return memo.cell;
    return nullptr;
}
inline Value *Find_Field_Sym(Context *ctx, uint32_t sym) {
    Value *cell = Peek_Field_Memo(ctx, sym);
    return cell ? cell : Find_Field_Walk(ctx, sym);
}
Value *Find_In_Current_Chain(const char *name);
Value *Find_In_Root_Chain(const char *name);
// Drops the entries from position count on (frames forget words added during a call).
void Context_Truncate(Context *ctx, int32_t count);
