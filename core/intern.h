// The intern table: every word name is stored once, exactly as first spelled.
// Each spelling also carries a symbol id shared by all spellings that differ only in
// letter case, so lookups compare integers instead of texts.
#pragma once
#include <cstdint>
#include <cstddef>

// Returns the stored copy of the text (case-sensitive identity).
const char *Intern_Name(const char *text);
const char *Intern_Name_Len(const char *text, size_t len);
// Same, and reports the case-folded symbol id.
const char *Intern_Name_Sym(const char *text, size_t len, uint32_t *sym);
// Symbol id of any text (interning its spelling).
uint32_t Symbol_Of(const char *text);
// Symbol id of a pointer returned by Intern_Name (constant time).
uint32_t Symbol_Of_Interned(const char *interned);
// Spelling number of a pointer returned by Intern_Name (constant time; see Word_Name).
uint32_t Spelling_Of_Interned(const char *interned);
// Number of distinct spellings and of distinct symbols (for tests).
size_t Intern_Count();
size_t Symbol_Count();
