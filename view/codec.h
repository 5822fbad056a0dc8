// Image files in and out: decoding PNG, JPEG, GIF, BMP, PSD and TGA through stb_image (with a
// fallback that reads only the size from a known header), and the PNG writer. load and save
// reach Decode_Image and Write_Png through the hooks of core/hooks.h.
#pragma once
#include <cstddef>
#include <cstdint>

struct Image_Record;
struct Value;

// An image! from the bytes of an image file; false when they are no image.
bool Decode_Image(Value *out, const uint8_t *bytes, size_t len);
// Write_Png gives false when the image cannot be encoded; a file it cannot open or write
// raises cannot-open or write-error.
bool Write_Png(const char *path, const Value *image);

// Decoded pixels of an image file, or null when the bytes are no image (or too big to hold).
// Transparency is turned into the interpreter's form: alpha 0 is opaque, 255 fully clear.
Image_Record *Decode_Image_Record(const uint8_t *bytes, size_t len);

// The whole PNG file of an image: signature, IHDR, one IDAT of the zlib-compressed rows,
// IEND. The buffer comes from malloc and belongs to the caller; false when it cannot be made.
bool Encode_Png(const Image_Record *image, uint8_t **out, size_t *out_len);
