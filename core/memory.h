// The allocator: every interpreter record lives on the garbage-collected heap.
// Records that hold pointers are scanned; byte buffers are allocated "atomic" so the
// collector does not look inside them. TOVRA_GC_STRESS=N forces a collection every N allocations.
#pragma once
#include <cstddef>
#include <gc/gc.h>
#include <gc/gc_allocator.h>

void Mem_Init();

// Scanned memory, zero-filled.
void *Mem_Alloc(size_t bytes);
// Memory the collector never scans (text, bytes, pixels), not zero-filled.
void *Mem_Alloc_Atomic(size_t bytes);
// Scanned memory that is never collected: a table the interpreter keeps for its whole run
// and whose pointers must keep what they point at alive (a root).
void *Mem_Alloc_Root(size_t bytes);
// Grows a block from Mem_Alloc or Mem_Alloc_Atomic, keeping its kind and contents.
void *Mem_Realloc(void *old, size_t bytes);

template <typename T>
inline T *Mem_New(size_t count = 1) {
    return static_cast<T *>(Mem_Alloc(sizeof(T) * count));
}

// Copies a NUL-terminated text onto the collected heap.
char *Mem_Strdup(const char *text);
char *Mem_Strndup(const char *text, size_t len);

// Holds off automatic collections for a scope whose allocations all stay live (scanning a
// text into values), so the collector does not trace a growing heap over and over. The
// stress mode keeps collecting regardless.
struct Collection_Pause {
    bool paused;
    Collection_Pause();
    ~Collection_Pause();
};

// Number of collections forced by the stress mode (for tests of the mode itself).
long Mem_Stress_Collections();
