// Image files in and out: decoding PNG, JPEG, GIF, BMP, PSD and TGA through stb_image (with a
// fallback that reads only the size from a known header), and the PNG writer. load and save
// reach these through Decode_Image and Write_Png (declared with load in text/load.h).
#pragma once
#include <cstddef>
#include <cstdint>

struct Image_Record;

// Decoded pixels of an image file, or null when the bytes are no image (or too big to hold).
// Transparency is turned into the interpreter's form: alpha 0 is opaque, 255 fully clear.
Image_Record *Decode_Image_Record(const uint8_t *bytes, size_t len);

// The whole PNG file of an image: signature, IHDR, one IDAT of the zlib-compressed rows,
// IEND. The buffer comes from malloc and belongs to the caller; false when it cannot be made.
bool Encode_Png(const Image_Record *image, uint8_t **out, size_t *out_len);
