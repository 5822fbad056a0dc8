// Contexts: growth by doubling, newest-first lookup by symbol id, and the hash index that
// large contexts (the root holds hundreds of words) use instead of a linear scan.
#include "core/context.h"

#include <cstring>

#include "core/intern.h"
#include "core/memory.h"

Context *Root_Context = nullptr;
Context *Current_Context = nullptr;

// The layout stamp: it moves whenever a context that a remembered chain look-up passed
// through gains or loses words, which makes every remembered look-up stale at once. Values
// written into existing cells need nothing: a remembered look-up gives the cell itself.
uint64_t Layout_Stamp = 1;
// The remembered look-ups, one per (start, symbol) hash bucket. The table is a collector root,
// so a remembered context or cell stays alive (and its address unused) while remembered. It is
// made with the first context; until then an empty table answers every look-up (none can be
// remembered without a context). That table is never written, and is read-only so that the
// collector does not scan it.
static const Chain_Memo No_Chain_Memos[Chain_Memo_Size] = {};
Chain_Memo *Chain_Memos = const_cast<Chain_Memo *>(No_Chain_Memos);
static inline void Layout_Changed(Context *c) {
    if (c->looked_up) Layout_Stamp++;
}

// Contexts up to this size are scanned; beyond it they keep a hash index.
static const int32_t Index_Threshold = 16;

Context *Make_Context(Context *parent) {
    if (Chain_Memos == No_Chain_Memos) Chain_Memos = static_cast<Chain_Memo *>(Mem_Alloc_Root(sizeof(Chain_Memo) * Chain_Memo_Size));
    Context *c = Mem_New<Context>();
    c->refcount = 1;
    c->count = 0;
    c->capacity = 16;
    c->names = Mem_New<const char *>(16);
    c->syms = static_cast<uint32_t *>(Mem_Alloc_Atomic(sizeof(uint32_t) * 16));
    c->values = Mem_New<Value>(16);
    c->parent = parent;
    c->index = nullptr;
    c->index_capacity = 0;
    c->looked_up = 0;
    return c;
}

static inline uint32_t Sym_Hash(uint32_t sym) { return sym * 2654435761u; }

static void Index_Put(Context *c, int32_t slot) {
    uint32_t mask = (uint32_t)c->index_capacity - 1;
    uint32_t sym = c->syms[slot];
    for (uint32_t j = Sym_Hash(sym) & mask;; j = (j + 1) & mask) {
        int32_t at = c->index[j];
        if (at < 0) { c->index[j] = slot; return; }
        // Newest entry of a name shadows the older one.
        if (c->syms[at] == sym) { c->index[j] = slot; return; }
    }
}

static void Rebuild_Index(Context *c) {
    int32_t cap = 64;
    while (cap < c->count * 2 + 2) cap *= 2;
    c->index = static_cast<int32_t *>(Mem_Alloc_Atomic(sizeof(int32_t) * (size_t)cap));
    memset(c->index, 0xff, sizeof(int32_t) * (size_t)cap);
    c->index_capacity = cap;
    for (int32_t i = 0; i < c->count; i++) Index_Put(c, i);
}

int32_t Find_Slot_Sym(Context *c, uint32_t sym) {
    if (!c) return -1;
    if (c->index) {
        uint32_t mask = (uint32_t)c->index_capacity - 1;
        for (uint32_t j = Sym_Hash(sym) & mask;; j = (j + 1) & mask) {
            int32_t at = c->index[j];
            if (at < 0) return -1;
            if (c->syms[at] == sym) return at;
        }
    }
    for (int32_t i = c->count - 1; i >= 0; i--)
        if (c->syms[i] == sym) return i;
    return -1;
}

Value *Find_Word_Sym(Context *c, uint32_t sym) {
    int32_t at = Find_Slot_Sym(c, sym);
    return at < 0 ? nullptr : &c->values[at];
}

Value *Find_Word(Context *c, const char *name) {
    if (!c) return nullptr;
    return Find_Word_Sym(c, Symbol_Of(name));
}

int32_t Context_Append_Sym(Context *c, const char *interned, uint32_t sym, const Value *value) {
    // value may live inside this context: growth leaves the old table as it was (and alive while
    // value points into it), so it is read from there at the end. A copy kept in this frame would
    // outlive the call in stack memory, where the collector would still find what it points at.
    Layout_Changed(c);
    if (c->count == c->capacity) {
        int32_t cap = c->capacity * 2;
        const char **names = Mem_New<const char *>((size_t)cap);
        uint32_t *syms = static_cast<uint32_t *>(Mem_Alloc_Atomic(sizeof(uint32_t) * (size_t)cap));
        Value *values = Mem_New<Value>((size_t)cap);
        memcpy(names, c->names, sizeof(const char *) * (size_t)c->count);
        memcpy(syms, c->syms, sizeof(uint32_t) * (size_t)c->count);
        memcpy(values, c->values, sizeof(Value) * (size_t)c->count);
        c->names = names;
        c->syms = syms;
        c->values = values;
        c->capacity = cap;
    }
    int32_t slot = c->count++;
    c->names[slot] = interned;
    c->syms[slot] = sym;
    c->values[slot] = *value;
    if (c->index) {
        if (c->count * 2 > c->index_capacity) Rebuild_Index(c);
        else Index_Put(c, slot);
    } else if (c->count > Index_Threshold) {
        Rebuild_Index(c);
    }
    return slot;
}

int32_t Context_Append(Context *c, const char *name, const Value *value) {
    uint32_t sym;
    const char *interned = Intern_Name_Sym(name, strlen(name), &sym);
    return Context_Append_Sym(c, interned, sym, value);
}

void Set_Or_Add_Sym(Context *c, const char *interned, uint32_t sym, const Value *value) {
    Value *cell = Find_Word_Sym(c, sym);
    if (cell) *cell = *value;
    else Context_Append_Sym(c, interned, sym, value);
}

void Set_Or_Add(Context *c, const char *name, const Value *value) {
    uint32_t sym;
    const char *interned = Intern_Name_Sym(name, strlen(name), &sym);
    Set_Or_Add_Sym(c, interned, sym, value);
}

Value *Find_In_Chain_Walk(Context *c, uint32_t sym) {
    if (!c) return nullptr;
    Chain_Memo &memo = Chain_Memo_Of(c, sym);
    // Parent chains are normally short, but a cycle made by a script must not hang lookup.
    int guard = 0;
    for (Context *at = c; at && guard < 100000; at = at->parent, guard++) {
        at->looked_up = 1;
        Value *cell = Find_Word_Sym(at, sym);
        if (cell) {
            memo.start = c;
            memo.cell = cell;
            memo.stamp = Layout_Stamp;
            memo.sym = sym;
            memo.own = at == c;
            return cell;
        }
    }
    return nullptr;
}

Value *Find_Field_Walk(Context *c, uint32_t sym) {
    int32_t at = Find_Slot_Sym(c, sym);
    if (at < 0) return nullptr;
    c->looked_up = 1;
    Chain_Memo &memo = Chain_Memo_Of(c, sym);
    memo.start = c;
    memo.cell = &c->values[at];
    memo.stamp = Layout_Stamp;
    memo.sym = sym;
    memo.own = 1;
    return memo.cell;
}

Value *Find_In_Chain(Context *c, const char *name) { return Find_In_Chain_Sym(c, Symbol_Of(name)); }
Value *Find_In_Current_Chain(const char *name) { return Find_In_Chain(Current_Context, name); }
Value *Find_In_Root_Chain(const char *name) { return Find_In_Chain(Root_Context, name); }

void Context_Truncate(Context *c, int32_t count) {
    if (count < 0 || count >= c->count) return;
    Layout_Changed(c);
    memset(&c->values[count], 0, sizeof(Value) * (size_t)(c->count - count));
    c->count = count;
    if (c->index) Rebuild_Index(c);
}
