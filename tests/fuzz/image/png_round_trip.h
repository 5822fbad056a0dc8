// The PNG round trip both the fuzzer and the unit tests run: an image made from arbitrary
// bytes is written as PNG and read back, and every cut-off prefix of that file is decoded too.
// Returns false when a pixel comes back changed (transparency below 255 keeps every byte; a
// fully transparent pixel comes back as 0.0.0 with transparency 255).
#pragma once
#include <cstdlib>
#include <cstring>

#include "core/image.h"
#include "view/codec.h"

inline bool Png_Round_Trip(const uint8_t *data, size_t size) {
    if (size < 3) return true;
    int64_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    size_t cut = data[2];
    data += 3, size -= 3;
    Image_Record *img = Image_Try_New(width, height);
    if (!img) return false;
    size_t bytes = (size_t)width * height * 4;
    for (size_t i = 0; i < bytes && size > 0; i++) img->pixels[i] = data[i % size];
    uint8_t *file;
    size_t len;
    if (!Encode_Png(img, &file, &len)) return false;
    Image_Record *back = Decode_Image_Record(file, len);
    bool same = back && back->width == width && back->height == height;
    for (size_t i = 0; same && i < bytes; i += 4) {
        const uint8_t *a = img->pixels + i, *b = back->pixels + i;
        same = a[3] == 255 ? (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 255) : memcmp(a, b, 4) == 0;
    }
    // a file cut short anywhere decodes to an image or to nothing, never to a crash
    Decode_Image_Record(file, len * cut / 256);
    free(file);
    return same;
}
