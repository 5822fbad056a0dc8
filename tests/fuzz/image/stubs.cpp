// What the image codec needs from the rest of the interpreter, for the fuzz targets: the
// allocator on plain malloc (everything is freed after each input) and an error raiser that
// aborts, since decoding must never raise one.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/memory.h"
#include "eval/error.h"

static std::vector<void *> Blocks;

void *Mem_Alloc(size_t bytes) {
    void *p = calloc(1, bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    Blocks.push_back(p);
    return p;
}

void *Mem_Alloc_Atomic(size_t bytes) { return Mem_Alloc(bytes); }

void Fuzz_Free_All() {
    for (void *p : Blocks) free(p);
    Blocks.clear();
}

void Throw_Error(const char *, const char *, const char *) { abort(); }

// The fuzz targets keep their PNG files in memory; nothing is written.
bool Write_Whole_File(const char *, const char *, const void *, size_t) { return false; }
