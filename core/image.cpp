// Image records on the collected heap; pixel buffers are never scanned for pointers.
#include "core/image.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/error.h"

int64_t Image_Pixel_Limit = (int64_t)1 << 28;

static int64_t At_Least_One(int64_t n) { return n <= 0 ? 1 : n; }

bool Image_Size_Allowed(int64_t width, int64_t height) {
    width = At_Least_One(width);
    height = At_Least_One(height);
    // Sides are tested before multiplying, so the product below stays within a 64-bit integer even
    // for huge requests.
    if (width > IMAGE_SIDE_LIMIT || height > IMAGE_SIDE_LIMIT) return false;
    // With the default limit of 2^28 pixels at four bytes each, one image is at most 1 GiB.
    return width * height <= Image_Pixel_Limit;
}

Image_Record *Image_Try_New(int64_t width, int64_t height) {
    if (!Image_Size_Allowed(width, height)) return nullptr;
    width = At_Least_One(width);
    height = At_Least_One(height);
    Image_Record *img = Mem_New<Image_Record>();
    // The side limit keeps both sides within int32_t.
    img->width = (int32_t)width;
    img->height = (int32_t)height;
    size_t bytes = (size_t)width * (size_t)height * 4;
    img->pixels = static_cast<uint8_t *>(Mem_Alloc_Atomic(bytes));
    // Atomic memory is not zero-filled, so this clear is what makes a new image all zero bytes;
    // for example, 3x2 clears 24 bytes.
    memset(img->pixels, 0, bytes);
    return img;
}

Image_Record *Image_New(int64_t width, int64_t height) {
    Image_Record *img = Image_Try_New(width, height);
    if (!img) {
        char size[48];
        // The message shows the size as the caller passed it, before values of zero or less were
        // raised to 1.
        snprintf(size, sizeof size, "%lldx%lld", (long long)width, (long long)height);
        Throw_Error("out-of-range", size);
    }
    return img;
}

void Set_Image_Record(Value *v, Image_Record *image) {
    Clear_Value(v);
    v->type = TYPE_IMAGE;
    v->image = image;
    v->index = 0;
}

void Set_Image(Value *v, int64_t width, int64_t height) { Set_Image_Record(v, Image_New(width, height)); }
