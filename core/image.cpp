// Image records on the collected heap; pixel buffers are never scanned for pointers.
#include "core/image.h"

#include <cstring>
#include <new>

#include "core/memory.h"

Image_Record *Image_New(int64_t width, int64_t height) {
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    if (width > 65536 || height > 65536 || width * height > (int64_t)1 << 28)
        throw std::bad_alloc();
    Image_Record *img = Mem_New<Image_Record>();
    img->width = (int32_t)width;
    img->height = (int32_t)height;
    size_t bytes = (size_t)width * (size_t)height * 4;
    img->pixels = static_cast<uint8_t *>(Mem_Alloc_Atomic(bytes));
    memset(img->pixels, 0, bytes);
    return img;
}

void Set_Image(Value *v, int64_t width, int64_t height) {
    Clear_Value(v);
    v->type = TYPE_IMAGE;
    v->image = Image_New(width, height);
    v->index = 0;
}
