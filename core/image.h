// The image record behind image!: width, height and four bytes per pixel
// (red, green, blue, transparency), row by row.
#pragma once
#include <cstdint>

#include "core/value.h"

struct Image_Record {
    int32_t width;
    int32_t height;
    uint8_t *pixels;  // width * height * 4 bytes
};

Image_Record *Image_New(int64_t width, int64_t height);
void Set_Image(Value *v, int64_t width, int64_t height);
