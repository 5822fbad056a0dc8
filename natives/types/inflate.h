// The system's own inflater: decodes the deflate blocks of a zlib stream into a growing
// byte buffer. It never reads or writes outside its buffers; malformed data just fails.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest output a series can hold.
enum : size_t { INFLATE_MAX_OUTPUT = 0x7FFFFF00 };

struct Inflate_Output {
    uint8_t *bytes;   // malloc'd; the caller releases it with free() (null on failure)
    size_t length;
};

// A zlib stream: first byte 120, the second unchecked, deflate blocks from the third byte up to
// the block marked final (the Adler-32 and anything after it are not read). False on bad data,
// on data ending before the final block, or on output beyond limit bytes.
bool Inflate_Zlib(const uint8_t *data, size_t len, Inflate_Output *out, size_t limit = INFLATE_MAX_OUTPUT);
// Raw deflate blocks from the first byte.
bool Inflate_Raw(const uint8_t *data, size_t len, Inflate_Output *out, size_t limit = INFLATE_MAX_OUTPUT);
