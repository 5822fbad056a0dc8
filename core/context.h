// Contexts: ordered tables of (name, value) pairs with a parent link, behind the root
// context, objects and function frames. Lookup ignores letter case and the newest entry
// of a name wins; large contexts keep a hash index from symbol id to slot.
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
Value *Find_In_Chain_Sym(Context *ctx, uint32_t sym);
Value *Find_In_Current_Chain(const char *name);
Value *Find_In_Root_Chain(const char *name);
// Drops the entries from position count on (frames forget words added during a call).
void Context_Truncate(Context *ctx, int32_t count);
