// Start-up (grows into the full boot sequence). For now: the developer option
// --scan-lines FILE, which scans each line of FILE and prints the molded values.
#include "host/startup.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/context.h"
#include "core/memory.h"
#include "core/series.h"
#include "text/mold.h"
#include "text/scan.h"

static int Scan_Lines(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "** cannot open %s\n", path);
        return 1;
    }
    std::string line;
    while (std::getline(in, line)) {
        Value block;
        Scan_Source(&block, line.c_str(), line.size());
        Series *s = block.series;
        if (s->length == 0) continue;
        Series *out = Make_Series(KIND_TEXT, 64);
        for (int32_t i = 0; i < s->length; i++) {
            if (i) Append_Byte(out, ' ');
            Mold_Value(out, Cell_At(s, i), true);
        }
        fwrite(out->data.bytes, 1, (size_t)out->length, stdout);
        fputc('\n', stdout);
    }
    return 0;
}

int Host_Main(int argc, char **argv) {
    Mem_Init();
    Root_Context = Current_Context = Make_Context(nullptr);
    if (argc >= 3 && strcmp(argv[1], "--scan-lines") == 0) return Scan_Lines(argv[2]);
    fprintf(stderr, "usage: tovra-view --scan-lines FILE\n");
    return 1;
}
