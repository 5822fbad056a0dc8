// The allocator on the Boehm-Demers-Weiser collector, with the stress switch
// that runs a full collection every N allocations to flush out unrooted pointers,
// and the reservations that big buffers grow in.
#include "core/memory.h"

#include <gc/gc_inline.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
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

// The collector's first heap. It uses all of it before its first collection, so it is kept
// small enough that a small program stays small (a window with a timer sits near 30 MB, most of
// it the window libraries), yet large enough for start-up (about 2 MB) to need no collection.
// Past it the heap grows as the collector's free-space divisor asks (the amount allocated
// between collections is a share of what was live at the last one).
static const size_t First_Heap = (size_t)6 << 20;
// Start-up fills about this much of the first heap. Those pages are asked for in one call:
// a first touch of each page, one at a time, costs far more than the work start-up does there.
static const size_t Prefaulted_Heap = (size_t)5 << 19;

static void Prefault(void *start, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    uintptr_t from = (uintptr_t)start & ~(page - 1);
    madvise((void *)from, bytes, MADV_POPULATE_WRITE);  // a kernel without it says EINVAL; no harm
#else
    (void)start;
    (void)bytes;
#endif
}

void Mem_Init() {
    static bool done = false;
    if (done) return;
    done = true;
    // The first heap is made as one piece by the collector's own start-up (a variable in the
    // environment is how it is told; a size the person set there is kept).
    bool set_here = !getenv("GC_INITIAL_HEAP_SIZE");
    if (set_here) {
        char size[32];
        snprintf(size, sizeof size, "%zu", First_Heap);
        setenv("GC_INITIAL_HEAP_SIZE", size, 0);
    }
    GC_INIT();
    if (set_here) unsetenv("GC_INITIAL_HEAP_SIZE");
    GC_set_warn_proc(Collector_Warning);
    const char *stress = getenv("TOVRA_GC_STRESS");
    if (stress && *stress) Stress_Every = atol(stress);
    // The first object lies at the start of the first heap; start-up's objects follow it.
    void *first = GC_malloc_atomic(16);
    if (first && GC_get_heap_size() >= Prefaulted_Heap) Prefault(first, Prefaulted_Heap);
}

static inline void Stress_Tick() {
    if (Stress_Every > 0 && ++Stress_Count >= Stress_Every) {
        Stress_Count = 0;
        Stress_Collections++;
        GC_gcollect();
    }
}

// No one buffer may be bigger than the machine's memory: it could never be filled, and the
// system would kill the process on the way instead of the script getting an error it can catch.
// TOVRA_MEMORY_SIZE (bytes) stands in for the machine's memory, so tests can try the refusal.
static size_t Physical_Bytes() {
    static size_t bytes = 0;
    if (!bytes) {
        long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
        bytes = pages > 0 && page > 0 ? (size_t)pages * (size_t)page : SIZE_MAX;
        const char *size = getenv("TOVRA_MEMORY_SIZE");
        if (size && atoll(size) > 0) bytes = (size_t)atoll(size);
    }
    return bytes;
}

// Huge allocations (and only those, so that the small ones every step makes test nothing more)
// are refused past the machine's memory, and come after a collection if at least as much has
// been allocated since the last one: a big buffer dropped a moment ago (a file read again, a
// text rebuilt) is given back first instead of being kept beside its replacement until the
// collector's own schedule comes round.
static const size_t Huge_Allocation = (size_t)32 << 20;
__attribute__((noinline)) static void Before_Huge(size_t bytes, bool may_collect) {
    if (bytes > Physical_Bytes()) throw std::bad_alloc();
    if (may_collect && GC_get_bytes_since_gc() >= bytes && !GC_is_disabled()) GC_gcollect();
}

static inline void *Alloc_With(void *(*alloc)(size_t), size_t bytes) {
    if (bytes >= Huge_Allocation) Before_Huge(bytes, true);
    Stress_Tick();
    void *p = alloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void *Mem_Alloc(size_t bytes) { return Alloc_With(GC_malloc, bytes); }

void *Mem_Alloc_Atomic(size_t bytes) { return Alloc_With(GC_malloc_atomic, bytes); }

// The collector keeps a list of pages that stray words (an old address left on the stack, a number
// that looks like one) were seen pointing at, and places no ordinary block over any of them:
// a buffer of many thousand pages nearly always covers one of them, so the block a dropped buffer
// left behind went unused and the heap grew instead, a copy more for each file read. A buffer
// made this way only needs its first page clear of them.
void *Mem_Alloc_Atomic_Large(size_t bytes) { return Alloc_With(GC_malloc_atomic_ignore_off_page, bytes); }

void *Mem_Alloc_Root(size_t bytes) {
    void *p = GC_MALLOC_UNCOLLECTABLE(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    memset(p, 0, bytes);
    return p;
}

void *Mem_Realloc(void *old, size_t bytes) {
    if (bytes >= Huge_Allocation) Before_Huge(bytes, false);
    Stress_Tick();
    void *p = GC_REALLOC(old, bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void *Mem_Alloc_Kind(size_t bytes, int kind) {
    Stress_Tick();
    void *p = GC_malloc_kind(bytes ? bytes : 1, kind);
    if (!p) throw std::bad_alloc();
    return p;
}

static void Call_When_Unreachable(void *record, void *done) {
    reinterpret_cast<void (*)(void *)>(done)(record);
}

void Mem_When_Unreachable(void *record, void (*done)(void *)) {
    GC_register_finalizer_no_order(record, Call_When_Unreachable, reinterpret_cast<void *>(done), nullptr, nullptr);
}

// --- big buffers --------------------------------------------------------------------

static const size_t Reserve_Floor = (size_t)1 << 30;
// The largest buffer a series can ask for (2^31 cells of 16 bytes), and a header page.
static const size_t Reserve_Ceiling = ((size_t)1 << 35) + ((size_t)1 << 20);
// The collector does not see committed pages. Once more has been committed since its last
// collection than its heap and the reservations then held together (and at least this much), a
// collection is run so that the reservations of unreachable series are given back; like the
// collector's own schedule, that keeps the work of collecting in proportion to what is made.
static const size_t Commit_Collect_Floor = (size_t)64 << 20;

static size_t Page_Bytes = 4096;
static size_t Mapped_Total = 0;        // bytes committed in all reservations
static size_t Mapped_Limit = SIZE_MAX;
static size_t Mapped_At_Collection = 0;
static size_t Mapped_Since = 0;        // bytes committed since the last collection seen
static GC_word Seen_Collection = 0;

static void Init_Maps() {
    static bool done = false;
    if (done) return;
    done = true;
    long page = sysconf(_SC_PAGESIZE);
    if (page > 0) Page_Bytes = (size_t)page;
}

// The collector lets an amount of allocation that grows with the memory it traces pass between
// collections; mapped cells are traced too, so they raise that amount as its heap would.
static void Pace_Collections() {
    size_t divisor = GC_get_free_space_divisor();
    GC_set_min_bytes_allocd(2 * Mapped_Total / (divisor ? divisor : 1) + 1);
}

// Whether bytes more may be committed under the limit, after a collection if need be.
static bool Room_For(size_t bytes) {
    if (bytes <= Mapped_Limit - Mapped_Total) return true;
    GC_gcollect();  // unreachable series give their reservations back
    return bytes <= Mapped_Limit - Mapped_Total;
}

static size_t Round_To_Page(size_t bytes) { return (bytes + Page_Bytes - 1) & ~(Page_Bytes - 1); }

static void Count_Committed(size_t bytes) {
    Mapped_Total += bytes;
    Pace_Collections();
    GC_word now = GC_get_gc_no();
    if (now != Seen_Collection) {
        Seen_Collection = now;
        Mapped_At_Collection = Mapped_Total - bytes;
        Mapped_Since = 0;
    }
    Mapped_Since += bytes;
    size_t limit = Mapped_At_Collection + GC_get_heap_size();
    if (limit < Commit_Collect_Floor) limit = Commit_Collect_Floor;
    if (Mapped_Since > limit && !GC_is_disabled()) GC_gcollect();
}

void *Mem_Map(size_t bytes) {
    Init_Maps();
    if (bytes > Reserve_Ceiling || bytes > Physical_Bytes()) return nullptr;
    size_t need = Round_To_Page(Map_Header_Bytes + bytes);
    size_t reserve = need * 8 > Reserve_Floor ? need * 8 : Reserve_Floor;
    const char *cap = getenv("TOVRA_MAP_RESERVE");  // read each time, so tests can change it
    size_t limit = cap && atoll(cap) > 0 ? (size_t)atoll(cap) : Reserve_Ceiling;
    if (reserve > limit) reserve = limit;
    if (reserve < need * 2) reserve = need * 2;  // growth past a small cap still doubles
    reserve = Round_To_Page(reserve);
    if (!Room_For(need)) return nullptr;
    void *base = mmap(nullptr, reserve, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    if (mprotect(base, need, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, reserve);
        return nullptr;
    }
    Map_Header *h = static_cast<Map_Header *>(base);
    h->reserved = reserve;
    h->committed = need;
    h->older = nullptr;
    Count_Committed(need);
    return Mem_Map_Buffer(h);
}

bool Mem_Map_Commit(void *buffer, size_t bytes) {
    Map_Header *h = Mem_Map_Header(buffer);
    // a buffer that grows a little at a time meets the same ceiling as one asked for whole
    if (bytes > Physical_Bytes()) throw std::bad_alloc();
    if (bytes > h->reserved - Map_Header_Bytes) return false;
    size_t need = Map_Header_Bytes + bytes;
    if (need <= h->committed) return true;
    size_t step = h->committed + h->committed / 8;
    size_t want = Round_To_Page(need > step ? need : step);
    if (want > h->reserved) want = h->reserved;
    if (want - h->committed > Mapped_Limit - Mapped_Total) want = Round_To_Page(need);
    if (!Room_For(want - h->committed)) throw std::bad_alloc();
    if (mprotect((char *)h + h->committed, want - h->committed, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
    size_t added = want - h->committed;
    h->committed = want;
    Count_Committed(added);
    return true;
}

void Mem_Map_Trim(void *buffer, size_t bytes) {
    Map_Header *h = Mem_Map_Header(buffer);
    size_t keep = Round_To_Page(Map_Header_Bytes + bytes);
    if (keep >= h->committed) return;
    // a fresh inaccessible mapping over the tail drops its pages and their commitment at once
    void *tail = mmap((char *)h + keep, h->committed - keep, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    if (tail == MAP_FAILED) return;
    Mapped_Total -= h->committed - keep;
    Pace_Collections();
    h->committed = keep;
}

void Mem_Map_Keep_Older(void *buffer, void *older) { Mem_Map_Header(buffer)->older = Mem_Map_Header(older); }

void Mem_Unmap(void *buffer) {
    Map_Header *h = Mem_Map_Header(buffer);
    while (h) {
        Map_Header *older = h->older;
        Mapped_Total -= h->committed;
        munmap(h, h->reserved);
        h = older;
    }
    Pace_Collections();
}

size_t Mem_Mapped_Bytes() { return Mapped_Total; }

void Mem_Set_Limit(size_t bytes) {
    GC_set_max_heap_size(bytes);
    Mapped_Limit = bytes;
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

static const size_t Scrub_Bytes = 16384;

#if defined(__x86_64__)
// Everything below the return address, this routine's own frame included (it keeps nothing there).
__attribute__((noinline)) void Mem_Scrub_Stack() {
    asm volatile("lea %c[span](%%rsp), %%rdi\n\t"
                 "mov %[words], %%rcx\n\t"
                 "xor %%eax, %%eax\n\t"
                 "rep stosq"
                 :
                 : [span] "i"(-(long)Scrub_Bytes), [words] "i"(Scrub_Bytes / 8)
                 : "rdi", "rcx", "rax", "memory");
}
#else
__attribute__((noinline)) void Mem_Scrub_Stack() {
    char below[Scrub_Bytes];
    explicit_bzero(below, sizeof below);  // kept: the compiler may not drop it as a dead store
}
#endif
