// The allocator on the Boehm-Demers-Weiser collector, with the stress switch
// that runs a full collection every N allocations to flush out unrooted pointers.
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

static long Stress_Every = 0;
static long Stress_Count = 0;
static long Stress_Collections = 0;

// The collector's notes go to standard error. One of them, about repeated allocation of very
// large blocks, comes from any script that grows a big block or string and tells its user
// nothing they can act on, so it is dropped; every other note is passed on.
static void Collector_Warning(char *message, GC_word arg) {
    if (strstr(message, "Repeated allocation of very large block")) return;
    fprintf(stderr, message, (unsigned long)arg);
}

void Mem_Init() {
    static bool done = false;
    if (done) return;
    done = true;
    GC_INIT();
    GC_set_warn_proc(Collector_Warning);
    const char *stress = getenv("TOVRA_GC_STRESS");
    if (stress && *stress) Stress_Every = atol(stress);
    // Interpreters grow big quickly; a larger first heap saves early collections.
    GC_expand_hp(64 * 1024 * 1024);
}

static inline void Stress_Tick() {
    if (Stress_Every > 0 && ++Stress_Count >= Stress_Every) {
        Stress_Count = 0;
        Stress_Collections++;
        GC_gcollect();
    }
}

void *Mem_Alloc(size_t bytes) {
    Stress_Tick();
    void *p = GC_MALLOC(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void *Mem_Alloc_Atomic(size_t bytes) {
    Stress_Tick();
    void *p = GC_MALLOC_ATOMIC(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void *Mem_Alloc_Root(size_t bytes) {
    void *p = GC_MALLOC_UNCOLLECTABLE(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    memset(p, 0, bytes);
    return p;
}

void *Mem_Realloc(void *old, size_t bytes) {
    Stress_Tick();
    void *p = GC_REALLOC(old, bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

char *Mem_Strndup(const char *text, size_t len) {
    char *p = static_cast<char *>(Mem_Alloc_Atomic(len + 1));
    memcpy(p, text, len);
    p[len] = 0;
    return p;
}

char *Mem_Strdup(const char *text) { return Mem_Strndup(text, strlen(text)); }

long Mem_Stress_Collections() { return Stress_Collections; }

Collection_Pause::Collection_Pause() : paused(Stress_Every == 0) {
    if (paused) GC_disable();
}

Collection_Pause::~Collection_Pause() {
    if (paused) GC_enable();
}
