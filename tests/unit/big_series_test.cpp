// Big series buffers in reservations of their own: they grow in place, the collector still
// traces their cells, unreachable ones (cycles included) give their memory back, and a system
// that refuses the address space leaves the collected heap to hold them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/memory.h"
#include "core/series.h"
#include "core/value.h"

namespace {

struct Big_Series : ::testing::Test {
    void SetUp() override { Mem_Init(); }
};

// A block cell holding a new string "<prefix><n>".
Value Fresh_Text(const char *prefix, int n) {
    std::string text = prefix + std::to_string(n);
    Series *s = Make_Series(KIND_TEXT, (int64_t)text.size());
    Append_Text(s, text.c_str());
    Value v;
    Set_Series(&v, TYPE_STRING, s, 0);
    return v;
}

// A block cell holding a new one-cell block [n].
Value Fresh_Block(int n) {
    Value inner;
    Set_Integer(&inner, n);
    Series *s = Make_Series(KIND_CELLS, 1);
    Append_Value(s, &inner);
    Value v;
    Set_Series(&v, TYPE_BLOCK, s, 0);
    return v;
}

// Lots of short strings that reuse whatever the collector freed, with other contents.
void Churn() {
    for (int i = 0; i < 200000; i++) Fresh_Text("garbage-garbage-", i);
}

// Runs work in a child process (limits set there stay there); the child's exit status.
template <typename Work>
int In_Child(Work work) {
    pid_t child = fork();
    if (child == 0) _exit(work());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

long Resident_Kb() {
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST_F(Big_Series, GrowsInPlaceAndKeepsCellsAliveAcrossCollections) {
    const int count = 60000;  // two cells each: well past the size that moves into a reservation
    Series *b = Make_Series(KIND_CELLS, 8);
    uint8_t *mapped_at = nullptr;
    for (int i = 0; i < count; i++) {
        Value t = Fresh_Text("s", i), k = Fresh_Block(i);
        Append_Value(b, &t);
        Append_Value(b, &k);
        if (b->storage == STORAGE_MAPPED && !mapped_at) mapped_at = b->data.bytes;
    }
    ASSERT_EQ(b->storage, STORAGE_MAPPED);
    EXPECT_EQ(b->data.bytes, mapped_at) << "growth inside the reservation moved the cells";
    GC_gcollect();
    Churn();
    GC_gcollect();
    Churn();
    int bad = 0;
    for (int i = 0; i < count; i++) {
        Value *t = Cell_At(b, 2 * i), *k = Cell_At(b, 2 * i + 1);
        std::string want = "s" + std::to_string(i);
        if (t->type != TYPE_STRING || want != Text_At(t->series, 0)) bad++;
        if (k->type != TYPE_BLOCK || k->series->length != 1 || Cell_At(k->series, 0)->integer != i) bad++;
    }
    EXPECT_EQ(bad, 0);
}

TEST_F(Big_Series, BigTextGrowsInPlaceAndStaysTerminated) {
    Series *s = Make_Series(KIND_TEXT, 16);
    for (int i = 0; i < 1200000; i++) Append_Bytes(s, "ab", 2);
    ASSERT_EQ(s->storage, STORAGE_MAPPED);
    uint8_t *at = s->data.bytes;
    for (int i = 0; i < 100000; i++) Append_Byte(s, 'c');
    EXPECT_EQ(s->data.bytes, at);
    EXPECT_EQ(s->length, 2500000);
    EXPECT_EQ(s->data.bytes[s->length], 0);
    EXPECT_EQ(memcmp(Text_At(s, 2399998), "abcc", 4), 0);
    // handing room back keeps the contents and the terminator
    Resize_Buffer(s, s->length);
    EXPECT_EQ(s->capacity, s->length);
    EXPECT_EQ(Text_At(s, 0)[0], 'a');
    EXPECT_EQ(s->data.bytes[s->length], 0);
}

// A block that outgrows its reservation moves; a pointer taken before the move still reads the
// old cells, and what they hold stays alive although the block itself no longer holds it.
TEST_F(Big_Series, OutgrownReservationStaysReadableAndTraced) {
    setenv("TOVRA_MAP_RESERVE", "2000000", 1);
    const int count = 80000;
    Series *b = Make_Series(KIND_CELLS, count);
    for (int i = 0; i < count; i++) {
        Value t = Fresh_Text("old", i);
        Append_Value(b, &t);
    }
    ASSERT_EQ(b->storage, STORAGE_MAPPED);
    Value *before = Cell_At(b, 0);
    Value n;
    for (int i = 0; i < 3 * count; i++) {
        Set_Integer(&n, i);
        Append_Value(b, &n);
    }
    unsetenv("TOVRA_MAP_RESERVE");
    ASSERT_NE(Cell_At(b, 0), before) << "the block never left its first reservation";
    for (int i = 0; i < count; i++) *Cell_At(b, i) = n;  // the block drops every string
    GC_gcollect();
    Churn();
    GC_gcollect();
    int bad = 0;
    for (int i = 0; i < count; i++) {
        std::string want = "old" + std::to_string(i);
        if (before[i].type != TYPE_STRING || want != Text_At(before[i].series, 0)) bad++;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(Cell_At(b, 4 * count - 1)->integer, 3 * count - 1);
}

// Blocks that contain themselves, and small blocks pointing back at them, are still reclaimed:
// without that, this loop would commit about 800 MB.
TEST_F(Big_Series, UnreachableCyclesGiveTheirReservationsBack) {
    GC_gcollect();
    long rss_before = Resident_Kb();
    size_t peak = 0;
    for (int round = 0; round < 200; round++) {
        Series *b = Make_Series(KIND_CELLS, 125000);  // 4 MB of cells
        Value self;
        Set_Series(&self, TYPE_BLOCK, b, 0);
        for (int i = 0; i < 124998; i++) {
            Value n;
            Set_Integer(&n, i);
            Append_Value(b, &n);
        }
        Append_Value(b, &self);
        Series *back = Make_Series(KIND_CELLS, 1);
        Append_Value(back, &self);
        Value holder;
        Set_Series(&holder, TYPE_BLOCK, back, 0);
        Append_Value(b, &holder);
        ASSERT_EQ(b->storage, STORAGE_MAPPED);
        if (Mem_Mapped_Bytes() > peak) peak = Mem_Mapped_Bytes();
    }
    EXPECT_LT(peak, (size_t)300 << 20);
    EXPECT_LT(Resident_Kb() - rss_before, 400L * 1024);
}

// With no address space to reserve, big buffers stay on the collected heap and work as before.
TEST_F(Big_Series, RefusedReservationFallsBackToTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    int status = In_Child([] {
        FILE *f = fopen("/proc/self/statm", "r");
        long pages = 0;
        if (!f || fscanf(f, "%ld", &pages) != 1) return 2;
        fclose(f);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = (rlim_t)pages * sysconf(_SC_PAGESIZE) + ((rlim_t)512 << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 3;
        Series *b = Make_Series(KIND_CELLS, 8);
        for (int i = 0; i < 200000; i++) {
            Value n;
            Set_Integer(&n, i);
            Append_Value(b, &n);
        }
        GC_gcollect();
        if (b->storage != STORAGE_HELD) return 4;
        for (int i = 0; i < 200000; i++)
            if (Cell_At(b, i)->integer != i) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
#endif
}

// Under a memory limit, a block that grows past it gives an out-of-memory error instead of
// taking the machine's memory, though its cells live outside the collected heap.
TEST_F(Big_Series, LimitCoversMappedBuffers) {
    int status = In_Child([] {
        Mem_Set_Limit((size_t)128 << 20);
        Series *b = Make_Series(KIND_CELLS, 8);
        Value n;
        Set_Integer(&n, 1);
        try {
            for (int i = 0; i < 16000000; i++) Append_Value(b, &n);  // 256 MB of cells
        } catch (std::bad_alloc &) {
            return b->storage == STORAGE_MAPPED && Mem_Mapped_Bytes() <= ((size_t)128 << 20) ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace

namespace {

// A huge byte buffer made and dropped at once (a file read whole, then let go).
__attribute__((noinline)) void Make_And_Drop_Huge(size_t bytes) {
    volatile uint8_t *p = static_cast<uint8_t *>(Mem_Alloc_Atomic_Large(bytes));
    p[0] = 1;
    p[bytes - 1] = 1;
}

// Reading a big file again and again: each dropped buffer is given back before the next one is
// made, so the heap holds about one of them, not one per read until the collector's turn comes.
// A stale word on the stack now and then keeps one more alive (about one run in ten under
// collector stress), so the heap may hold two, never three.
TEST(Huge_Allocations, Dropped_Buffer_Is_Reused_Before_The_Next) {
    Mem_Init();
    GC_gcollect();
    const size_t size = (size_t)96 << 20;
    size_t before = GC_get_heap_size();
    for (int i = 0; i < 6; i++) Make_And_Drop_Huge(size);
    size_t grown = GC_get_heap_size() - before;
    EXPECT_LT(grown, 5 * size / 2) << "the heap grew by " << (grown >> 20) << " MB for six dropped 96 MB buffers";
}

}  // namespace
