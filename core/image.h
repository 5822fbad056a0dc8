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

// The largest image the interpreter makes: each side and the pixel count are capped so that
// width * height * 4 can never overflow and one image never asks for more than a gigabyte.
// Tests of hostile input lower Image_Pixel_Limit to keep their runs small.
constexpr int64_t IMAGE_SIDE_LIMIT = 1 << 20;
extern int64_t Image_Pixel_Limit;

// Whether an image of this size may be made (sizes of 0 or less count as 1, as Image_New takes them).
bool Image_Size_Allowed(int64_t width, int64_t height);
// A zero-filled (opaque black) image; a width or height of 0 or less becomes 1. A size past
// the limits raises "out-of-range".
Image_Record *Image_New(int64_t width, int64_t height);
// The same, but a size past the limits gives null instead of an error (for decoders).
Image_Record *Image_Try_New(int64_t width, int64_t height);
void Set_Image(Value *v, int64_t width, int64_t height);
// An image! value at index 0 over an existing record.
void Set_Image_Record(Value *v, Image_Record *image);
