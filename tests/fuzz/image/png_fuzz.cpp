// libFuzzer target: images made from arbitrary bytes survive a PNG write and read unchanged.
#include <cstdlib>

#include "tests/fuzz/image/png_round_trip.h"

void Fuzz_Free_All();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Image_Pixel_Limit = 1 << 18;
    if (!Png_Round_Trip(data, size)) abort();
    Fuzz_Free_All();
    return 0;
}
