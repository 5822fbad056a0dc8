// libFuzzer target for the inflater, built with AddressSanitizer by tests/fuzz/run. Each input
// is decoded both as a zlib stream and as raw deflate data; whenever zlib itself decodes the
// raw deflate data to its end, our output must be the same bytes.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "natives/types/inflate.h"

static const size_t Output_Limit = 1 << 25;

// zlib's result for raw deflate data, or -1 when zlib does not reach the end of a final block.
static long Zlib_Raw(const uint8_t *data, size_t size, uint8_t *out) {
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) return -1;
    z.next_in = const_cast<uint8_t *>(data);
    z.avail_in = (uInt)size;
    z.next_out = out;
    z.avail_out = (uInt)Output_Limit;
    int rc = inflate(&z, Z_FINISH);
    long n = rc == Z_STREAM_END ? (long)z.total_out : -1;
    inflateEnd(&z);
    return n;
}

static void Check_Against_Zlib(const uint8_t *data, size_t size, bool ok, const Inflate_Output &ours) {
    static uint8_t *theirs = (uint8_t *)malloc(Output_Limit);
    long n = Zlib_Raw(data, size, theirs);
    if (n < 0) return;
    if (!ok || ours.length != (size_t)n || (n && memcmp(ours.bytes, theirs, (size_t)n) != 0)) {
        fprintf(stderr, "inflater disagrees with zlib: ok=%d ours=%zu zlib=%ld\n", ok, ours.length, n);
        abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Inflate_Output out;
    bool ok = Inflate_Zlib(data, size, &out, Output_Limit);
    if (size >= 2 && data[0] == 120) Check_Against_Zlib(data + 2, size - 2, ok, out);
    free(out.bytes);

    ok = Inflate_Raw(data, size, &out, Output_Limit);
    Check_Against_Zlib(data, size, ok, out);
    free(out.bytes);
    return 0;
}
