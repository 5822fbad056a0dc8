// libFuzzer target: Decode_Image on arbitrary bytes gives an image of a sane size or nothing.
#include <cstdlib>

#include "core/image.h"
#include "view/codec.h"

void Fuzz_Free_All();

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Image_Pixel_Limit = 1 << 18;  // keep every run small and quick
    Image_Record *img = Decode_Image_Record(data, size);
    if (img) {
        if (img->width < 1 || img->height < 1 || (int64_t)img->width * img->height > Image_Pixel_Limit) abort();
        // read every pixel, so a short buffer shows
        unsigned sum = 0;
        for (size_t i = 0; i < (size_t)img->width * img->height * 4; i++) sum += img->pixels[i];
        if (sum == 0xFFFFFFFFu) abort();
    }
    Fuzz_Free_All();
    return 0;
}
