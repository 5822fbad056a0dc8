// libFuzzer target that calls the natives and library functions of the root context with
// argument values chosen by the input: each datatype's edge values, huge and negative counts,
// cyclic and deeply nested values, empty and huge series, and the results of earlier calls.
// Functions that reach outside the process (files written, programs started, the network,
// waiting, standard input, quitting) are left out. Each input is a few calls:
//   2 bytes   which function (by number, wrapping)
//   1 byte    per parameter: which value of the pool
//   1 byte    per refinement: bit 0 uses it, then 1 byte per argument of the refinement
// tests/fuzz/run builds it with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer and
// runs it with the collector in stress mode; the normal test suite replays its corpus.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/function.h"
#include "tests/fuzz/fuzz_host.h"
#include "io/load.h"

// A fresh pool for every input, so what one input changes in a value is not seen by the next.
static const char *const Pool_Script = R"POOL(
make-fuzz-pool: func [/local cyc deep big-str big-blk obj] [
    cyc: copy [1 2] append/only cyc cyc
    deep: copy [] loop 1000 [deep: reduce [deep]]
    big-str: head insert/dup copy "" "xy^/" 40000
    big-blk: head insert/dup copy [] [a 1] 30000
    obj: make object! [a: 1 b: "two" c: none]
    obj/c: reduce [obj]
    reduce [
        none true false
        0 1 -1 2 3 7 8 16 255 256 1000 65535 65536 2147483647 -2147483648 2147483648 4294967296
        9223372036854775807 -9223372036854775808 -1000000
        0.0 -0.0 0.5 1.5 -2.5 1e15 1e-300 1e308 -1e308 4.9e-324 3.141592653589793
        #"^@" #"a" #"Z" #"^/" #"^(FF)" #" "
        "" "a" "abc" "Hello World" "a^@b" "^(FF)^(80)" " lead trail " "1.5e3" "12:30" "1-Jan-2000"
        "[1 2 (3)]" "%file" "#{FF}" "a/b/c" "x: 1" big-str
        #{} #{00} #{FF00FF} #{789C030000000001}
        [] [1 2 3] [a b c] [[1] [2 [3]]] [a: 1 b: 2] [1 + 2] [x y z 1 2 3] (make paren! [1 2])
        cyc deep big-blk (copy/part big-blk 10)
        'fz-word 'fz-other (to lit-word! "fz-lit") (to set-word! "fz-set") (to get-word! "fz-get")
        (to refinement! "only") (to refinement! "part")
        (to path! [fz-word fz-other]) (to set-path! [fz-word 2]) (to lit-path! [a b])
        %"" %. %/ %./ %.. %/dev/null %nonexistent-fuzz-file %a/b/c.txt %"with space"
        http://127.0.0.1:1/x mailto:a@b file:///dev/null
        a@b.c #issue <tag> <a href="x"> </b>
        0x0 1x1 -1x-1 100x100 2147483647x2147483647 -2147483648x5
        0.0.0 1.2.3 255.255.255 1.2.3.4.5.6.7.8.9.10
        0:00 1:02:03 -1:00 23:59:59.999 1000000:00 0:00:00.000001
        1-Jan-2000 29-Feb-2000 31-Dec-9999 1-Jan-0001 1-Jan-2000/12:00+5:00 15-Jun-1970/0:00
        $0 $1.50 -$1 $922337203685477.5807 -$922337203685477.5808
        integer! decimal! string! block! word! file! object! function! none! datatype! char! tuple!
        obj (make object! []) (context [x: does [1]])
        (make bitset! "abc") (make bitset! 0) (make image! 2x2) (make image! 0x0)
        :add :append (func [a b] [a]) (does [1])
        (try [1 / 0])
        ()
    ]
]
)POOL";

// Functions that reach outside the process or stop it: they write or remove files, start
// programs, use the network or the mail, wait, read standard input, open ports or dialogs,
// change the working directory, the environment or the security settings, or quit.
static const char *const Left_Out[] = {
    "quit", "q", "halt", "save", "write", "write-io", "make-dir", "delete", "rename", "rm", "delete-dir",
    "create-link", "change-dir", "cd", "in-dir", "set-env", "run", "launch", "browse", "do-browser",
    "set-browser-path", "access-os", "launch-thru", "wait", "input", "ask", "confirm", "echo", "send",
    "resend", "read-net", "read-thru", "load-thru", "do-thru", "path-thru", "exists-thru?",
    "request-download", "write-user", "save-user", "set-user-name", "protect-system", "secure", "do-events",
    "req-file", "req-dir", "request-file", "local-request-file", "alert", "inform", "editor", "desktop",
    "desktop-layout*", "trace", "open", "close", "read-io", "update", "query", "get-modes", "set-modes",
    "speed?", "free",
};

static std::vector<const char *, gc_allocator<const char *>> Callees;

static bool Left_Out_Name(const char *name) {
    for (const char *n : Left_Out)
        if (!strcmp(n, name)) return true;
    return false;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Fuzz_Boot();
    Fuzz_Trapped([] {
        Value out;
        Do_String(&out, Pool_Script);
    });
    Context *root = Root_Context;
    for (int32_t i = 0; i < root->count; i++) {
        Type_Code t = root->values[i].type;
        if ((t == TYPE_NATIVE || t == TYPE_FUNCTION || t == TYPE_OP) && !Left_Out_Name(root->names[i]) &&
            strcmp(root->names[i], "make-fuzz-pool") != 0)
            Callees.push_back(root->names[i]);
    }
    std::sort(Callees.begin(), Callees.end(), [](const char *a, const char *b) { return strcmp(a, b) < 0; });
    Callees.erase(std::unique(Callees.begin(), Callees.end(),
                              [](const char *a, const char *b) { return strcmp(a, b) == 0; }),
                  Callees.end());
    if (getenv("FUZZ_LIST_CALLEES")) fprintf(stderr, "calls_fuzz: %zu functions\n", Callees.size());
    return 0;
}

static const Value *Pick(Fuzz_Input &in, const Value *pool) {
    Series *s = pool->series;
    return Cell_At(s, (int32_t)(in.Byte() % (uint32_t)s->length));
}

static void Call_One(Fuzz_Input &in, Value *pool) {
    const char *name = Callees[in.Word16() % Callees.size()];
    Value *cell = Find_Word(Root_Context, name);
    if (!cell || (cell->type != TYPE_NATIVE && cell->type != TYPE_FUNCTION && cell->type != TYPE_OP)) return;
    Value fn = *cell;
    Function_Record *f = fn.func;
    Param_Tables *p = f->params;
    int total = f->slot_total;
    if (total > 64) return;
    Value args[64];
    memset(args, 0, sizeof args);
    for (int i = 0; i < p->param_count; i++) args[i] = *Pick(in, pool);
    int slot = p->param_count;
    for (int r = 0; r < p->refinement_count; r++) {
        bool used = in.Byte() & 1;
        if (used) Set_Logic(&args[slot], 1);
        else Set_None(&args[slot]);
        slot++;
        for (int a = 0; a < p->ref_arg_counts[r]; a++, slot++)
            if (used) args[slot] = *Pick(in, pool);
    }
    Value out;
    Set_None(&out);
    Fuzz_Trapped([&] { Call_Function(&out, f, args, total); });
    // later calls of this input may take the result as an argument
    Append_Value(pool->series, &out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Fuzz_Input in{data, size};
    Value pool;
    Set_None(&pool);
    Fuzz_Trapped([&] { Do_String(&pool, "make-fuzz-pool"); });
    if (pool.type != TYPE_BLOCK) abort();  // the pool itself must always build
    for (int calls = 0; calls < 8 && !in.Empty(); calls++) Call_One(in, &pool);
    return 0;
}
