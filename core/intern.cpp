// The intern table. Spellings are kept in an open-addressed hash table keyed by the exact
// text; a second table keyed by the case-folded text hands out symbol ids. Each stored
// spelling has its symbol id and its spelling number in the eight bytes just before its first
// character; Spelling_Names gives the text of a number (word cells keep the number).
#include "core/intern.h"

#include <cstring>
#include <new>

#include "core/memory.h"

struct Intern_Slot {
    const char *name;  // interned spelling (points just past its header)
    uint32_t hash;
};

struct Intern_Table {
    Intern_Slot *slots;
    size_t capacity;  // power of two
    size_t count;
};

static Intern_Table Spellings;
static Intern_Table Symbols;  // names here are the first spelling of each symbol

static inline unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

static uint32_t Hash_Exact(const char *t, size_t len) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < len; i++) h = (h ^ (unsigned char)t[i]) * 16777619u;
    return h;
}

static uint32_t Hash_Folded(const char *t, size_t len) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < len; i++) h = (h ^ Fold(t[i])) * 16777619u;
    return h;
}

static bool Same_Folded(const char *a, const char *b, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return b[len] == 0;
}

// Start-up interns about 1,250 names (the boot scripts'); tables made big enough for them at
// once are not grown and rehashed twice on the way.
static const size_t First_Capacity = 4096;

static void Table_Init(Intern_Table *t) {
    t->capacity = First_Capacity;
    t->count = 0;
    t->slots = Mem_New<Intern_Slot>(t->capacity);
}

static void Table_Grow(Intern_Table *t) {
    Intern_Slot *old = t->slots;
    size_t old_cap = t->capacity;
    t->capacity *= 2;
    t->slots = Mem_New<Intern_Slot>(t->capacity);
    for (size_t i = 0; i < old_cap; i++) {
        if (!old[i].name) continue;
        size_t j = old[i].hash & (t->capacity - 1);
        while (t->slots[j].name) j = (j + 1) & (t->capacity - 1);
        t->slots[j] = old[i];
    }
}

static inline uint32_t *Sym_Header(const char *interned) {
    return (uint32_t *)(interned - 8);
}
static inline uint32_t *Spelling_Header(const char *interned) {
    return (uint32_t *)(interned - 4);
}

// Spelling numbers start at 1 (0 names nothing) and fit the three bytes a word cell has for them.
const char **Spelling_Names = nullptr;
static uint32_t Spelling_Capacity = 0;
static const uint32_t Spelling_Limit = 1u << 24;

static uint32_t Number_Spelling(const char *name) {
    uint32_t id = (uint32_t)Spellings.count + 1;
    if (id >= Spelling_Limit) throw std::bad_alloc();
    if (id >= Spelling_Capacity) {
        uint32_t cap = Spelling_Capacity ? Spelling_Capacity * 2 : (uint32_t)First_Capacity / 2;
        const char **names = Mem_New<const char *>(cap);
        if (Spelling_Names) memcpy(names, Spelling_Names, sizeof(const char *) * Spelling_Capacity);
        Spelling_Names = names;
        Spelling_Capacity = cap;
    }
    Spelling_Names[id] = name;
    return id;
}

static uint32_t Folded_Symbol(const char *text, size_t len, const char *spelling) {
    if (!Symbols.slots) Table_Init(&Symbols);
    uint32_t h = Hash_Folded(text, len);
    size_t mask = Symbols.capacity - 1;
    for (size_t j = h & mask;; j = (j + 1) & mask) {
        Intern_Slot *s = &Symbols.slots[j];
        if (!s->name) {
            if ((Symbols.count + 1) * 2 > Symbols.capacity) {
                Table_Grow(&Symbols);
                return Folded_Symbol(text, len, spelling);
            }
            s->name = spelling;
            s->hash = h;
            Symbols.count++;
            return (uint32_t)Symbols.count;  // ids start at 1; 0 means "no symbol"
        }
        if (s->hash == h && Same_Folded(text, s->name, len)) return *Sym_Header(s->name);
    }
}

const char *Intern_Name_Sym(const char *text, size_t len, uint32_t *sym) {
    if (!Spellings.slots) Table_Init(&Spellings);
    uint32_t h = Hash_Exact(text, len);
    size_t mask = Spellings.capacity - 1;
    for (size_t j = h & mask;; j = (j + 1) & mask) {
        Intern_Slot *s = &Spellings.slots[j];
        if (!s->name) {
            if ((Spellings.count + 1) * 2 > Spellings.capacity) {
                Table_Grow(&Spellings);
                return Intern_Name_Sym(text, len, sym);
            }
            char *block = static_cast<char *>(Mem_Alloc_Atomic(len + 9));
            char *name = block + 8;
            memcpy(name, text, len);
            name[len] = 0;
            // The symbol table may point at this very spelling, so the header is set first.
            *Sym_Header(name) = 0;
            uint32_t id = Folded_Symbol(name, len, name);
            *Sym_Header(name) = id;
            *Spelling_Header(name) = Number_Spelling(name);
            s->name = name;
            s->hash = h;
            Spellings.count++;
            if (sym) *sym = id;
            return name;
        }
        if (s->hash == h && strncmp(s->name, text, len) == 0 && s->name[len] == 0) {
            if (sym) *sym = *Sym_Header(s->name);
            return s->name;
        }
    }
}

const char *Intern_Name_Len(const char *text, size_t len) { return Intern_Name_Sym(text, len, nullptr); }
const char *Intern_Name(const char *text) { return Intern_Name_Sym(text, strlen(text), nullptr); }

uint32_t Symbol_Of(const char *text) {
    uint32_t sym = 0;
    Intern_Name_Sym(text, strlen(text), &sym);
    return sym;
}

uint32_t Symbol_Of_Interned(const char *interned) { return *Sym_Header(interned); }
uint32_t Spelling_Of_Interned(const char *interned) { return *Spelling_Header(interned); }

size_t Intern_Count() { return Spellings.count; }
size_t Symbol_Count() { return Symbols.count; }
