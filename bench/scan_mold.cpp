// Scanner and molder throughput: generates about 20 MB of source holding every common
// datatype, scans it into one block, molds the block back, and reports MB/s for each step
// (best of three runs, each in this one process).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "text/mold.h"
#include "text/scan.h"

// Repeats the pieces in order until the text reaches target bytes, so it overshoots by less than
// one piece; the extra 256 reserved bytes leave room for that last append without a reallocation.
static std::string Generate(size_t target) {
    static const char *const pieces[] = {
        "word ", "set-word: ", ":get-word ", "'lit-word ", "/refine ", "12345 ", "-42 ", "3.14159 ",
        "1.5e10 ", "\"a quoted string\" ", "{a braced ^{string^} with \"quotes\"} ", "#\"x\" ", "1.2.3 ",
        "10x20 ", "$12.50 ", "12:30:45 ", "1-Jan-2024 ", "3-Mar-2020/10:20:30+2:00 ", "%file/name.txt ",
        "http://example.com/path ", "user@example.com ", "#issue ", "<tag attr=1> ", "#{DEADBEEF} ",
        "a/b/c ", "obj/field: ", "[nested [block 1 2] (paren 3)] ", "none ", "true\n",
    };
    std::string s;
    s.reserve(target + 256);
    size_t i = 0;
    while (s.size() < target) s += pieces[i++ % (sizeof pieces / sizeof pieces[0])];
    return s;
}

static double Seconds_Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int main() {
    Mem_Init();
    Root_Context = Current_Context = Make_Context(nullptr);
    // 20 MiB of generated source, and the same text is scanned on every run.
    std::string text = Generate(20u * 1024 * 1024);
    double mb = text.size() / (1024.0 * 1024.0);
    // Both times start at a billion seconds, so the first run always becomes the best.
    double best_scan = 1e9, best_mold = 1e9;
    size_t molded = 0;
    for (int run = 0; run < 3; run++) {
        Value block;
        auto t0 = std::chrono::steady_clock::now();
        // Only the scan is timed here; the output series below is made before the mold clock
        // starts.
        Scan_Source(&block, text.data(), text.size());
        double scan = Seconds_Since(t0);
        Series *out = Make_Series(KIND_TEXT, 32);
        t0 = std::chrono::steady_clock::now();
        // Molds each top-level cell with a space between them. The output grows from 32 bytes, so
        // the cost of that growth counts as mold time.
        for (int32_t i = 0; i < block.series->length; i++) {
            if (i) Append_Byte(out, ' ');
            Mold_Value(out, Cell_At(block.series, i), true);
        }
        double mold = Seconds_Since(t0);
        // Mold throughput is measured on the molded size from the last run, not on the input size.
        molded = (size_t)out->length;
        if (scan < best_scan) best_scan = scan;
        if (mold < best_mold) best_mold = mold;
    }
    printf("scan  %.1f MB in %.3f s: %.1f MB/s\n", mb, best_scan, mb / best_scan);
    printf("mold  %.1f MB in %.3f s: %.1f MB/s\n", molded / (1024.0 * 1024.0), best_mold,
           molded / (1024.0 * 1024.0) / best_mold);
    return 0;
}
