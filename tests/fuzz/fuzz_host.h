// What the interpreter's fuzz targets share: starting the interpreter once inside the fuzzing
// process (the full start-up, the library included), running a piece of work under an error
// trap, and the byte reader that turns a fuzzer input into choices.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/memory.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "host/startup.h"

// Boots as the command line "tovra-view -q -s" would, which starts up and returns. Standard
// output goes nowhere (targets call print and help), and standard input gives end of file.
inline void Fuzz_Boot() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    setenv("T2_SKIP_VIEW", "1", 0);
    // Loops the targets start run at most this often, so no input loops for ever.
    setenv("T2_LOOP_LIMIT", "1000", 0);
    static char arg0[] = "fuzz", quiet[] = "-q", script[] = "-s";
    char *argv[] = {arg0, quiet, script, nullptr};
    Host_Main(3, argv);
    // A heap (or big buffers) past this size give out-of-memory errors, as a full machine
    // would, before a possible but huge request (a 100-million-cell block) takes the fuzzer's
    // memory.
    Mem_Set_Limit((size_t)1 << 30);
    if (!freopen("/dev/null", "w", stdout)) abort();
    if (!freopen("/dev/null", "r", stdin)) abort();
}

// Runs work under an error trap: errors, throws and memory that runs out end the work, as
// try would end it; a pending break or return is dropped.
template <typename Work>
inline void Fuzz_Trapped(Work work) {
    try {
        Error_Trap trap;
        work();
    } catch (Error_Jump &) {
    } catch (Throw_Jump &) {
    } catch (std::bad_alloc &) {
    }
    Unwind_Flag = UNWIND_NONE;
}

struct Fuzz_Input {
    const uint8_t *at;
    size_t left;
    bool Empty() const { return left == 0; }
    uint8_t Byte() {
        if (!left) return 0;
        left--;
        return *at++;
    }
    uint32_t Word16() { return (uint32_t)Byte() << 8 | Byte(); }
};
