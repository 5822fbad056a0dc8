// The allocator: every interpreter record lives on the garbage-collected heap.
// Records that hold pointers are scanned; byte buffers are allocated "atomic" so the
// collector does not look inside them. TOVRA_GC_STRESS=N forces a collection every N allocations.
// Big series buffers live in address-space reservations of their own that grow in place.
#pragma once
#include <cstddef>
#include <gc/gc.h>
#include <gc/gc_allocator.h>

void Mem_Init();

// Scanned memory, zero-filled.
void *Mem_Alloc(size_t bytes);
// Memory the collector never scans (text, bytes, pixels), not zero-filled.
void *Mem_Alloc_Atomic(size_t bytes);
// The same for a big buffer that its user always reaches through a pointer to its start (a
// series record's buffer pointer): the collector may then ignore pointers into it past its first
// page, and needs only that page clear of the pages stray words were seen pointing at. Code
// reading such a buffer through pointers into its middle while it allocates keeps the start
// (or the record) reachable.
void *Mem_Alloc_Atomic_Large(size_t bytes);
// Keeps record reachable up to this point of the caller, for code that reads a big buffer
// through pointers into its middle while it allocates.
inline void Mem_Keep_Alive(const void *record) { GC_reachable_here(record); }
// Scanned memory that is never collected: a table the interpreter keeps for its whole run
// and whose pointers must keep what they point at alive (a root).
void *Mem_Alloc_Root(size_t bytes);
// Grows a block from Mem_Alloc or Mem_Alloc_Atomic, keeping its kind and contents.
void *Mem_Realloc(void *old, size_t bytes);

template <typename T>
inline T *Mem_New(size_t count = 1) {
    return static_cast<T *>(Mem_Alloc(sizeof(T) * count));
}

// Memory of a collector kind made by the caller (records traced by a routine of their own).
void *Mem_Alloc_Kind(size_t bytes, int kind);
// Runs done(record) once the collector finds record unreachable, even when it is part of a cycle;
// record must be the start of a collected allocation.
void Mem_When_Unreachable(void *record, void (*done)(void *record));

// --- big buffers --------------------------------------------------------------------
// A big buffer gets a reservation of address space of its own, of which only the start is
// readable and writable (committed); it grows by committing more, so its address never changes
// while it stays inside the reservation. The reservation's first bytes hold its sizes and the
// reservation it replaced, if any (never a record pointer); the buffer follows them. The
// collector neither scans nor frees these buffers: their owner marks and unmaps them.
struct Map_Header {
    size_t reserved;    // bytes of address space, this header included
    size_t committed;   // bytes usable from the start of the reservation
    Map_Header *older;  // an outgrown reservation kept for views that still read it
};
static const size_t Map_Header_Bytes = 64;

// A buffer of at least bytes in a new reservation with room to grow, or nullptr when the
// system refuses address space or memory. TOVRA_MAP_RESERVE=N (for tests) caps reservations
// at about N bytes so that growth past one is reachable with small buffers.
void *Mem_Map(size_t bytes);
// Makes the first bytes of the buffer usable, committing in steps of about an eighth of what is
// committed; false when they do not fit the reservation. Throws bad_alloc when the system
// refuses the memory.
bool Mem_Map_Commit(void *buffer, size_t bytes);
// Hands back the pages past the first bytes of the buffer.
void Mem_Map_Trim(void *buffer, size_t bytes);
// Chains the reservation of older (a buffer outgrown by its owner) to buffer's.
void Mem_Map_Keep_Older(void *buffer, void *older);
// Unmaps the buffer's reservation and every older one chained to it.
void Mem_Unmap(void *buffer);
inline Map_Header *Mem_Map_Header(const void *buffer) {
    return reinterpret_cast<Map_Header *>((char *)buffer - Map_Header_Bytes);
}
// The usable start of a reservation.
inline void *Mem_Map_Buffer(Map_Header *h) { return (char *)h + Map_Header_Bytes; }
// Bytes committed in reservations now (for tests and statistics).
size_t Mem_Mapped_Bytes();
// Caps the collected heap and, apart from it, the bytes committed in reservations: past either,
// allocation gives out-of-memory errors (a fuzzer's huge requests fail as on a full machine).
void Mem_Set_Limit(size_t bytes);

// Copies a NUL-terminated text onto the collected heap.
char *Mem_Strdup(const char *text);
char *Mem_Strndup(const char *text, size_t len);
// Clears the machine stack just below the caller's frame, where the frames of the calls it has
// made lay. The collector scans the stack conservatively: a pointer a finished call left there
// (a routine that wrote out a 200 MB buffer, say) is found again whenever a later frame leaves
// that memory unwritten, and keeps the buffer alive after everything else has dropped it. Natives
// that hand big buffers to routines of the system call this once they are done.
void Mem_Scrub_Stack();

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
