// Image files in and out. Decoding goes through stb_image; when it fails, a GIF, PNG, BMP or JPEG
// header that still states a size gives a blank image of that size. The PNG writer is our own:
// unfiltered rows, one zlib stream in one IDAT chunk, CRC-32 per chunk.
#include "view/codec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "core/image.h"
#include "eval/error.h"
#include "io/load.h"

// --- the decoder library -----------------------------------------------------------------

// Everything stb_image allocates passes this gate, so a hostile header cannot make it ask for
// more than the largest image we would keep (plus room for its 16-bit working copies). The
// memory comes zeroed: a JPEG whose scan names a Huffman table it never defined makes the
// decoder read that table, which must then hold zeros rather than whatever the heap held.
static void *Codec_Malloc(size_t size) {
    if (size > (size_t)Image_Pixel_Limit * 8 + (1u << 20)) return nullptr;
    return calloc(1, size);
}

// While a PNG decodes, the buffers that grow (the joined data chunks and the inflated rows)
// may not grow past this: four times what the header's rows take, so a stream that inflates
// far beyond what the header allows stops early, and the data counts as undecodable.
static thread_local size_t Growth_Ceiling = SIZE_MAX;

static void *Codec_Realloc(void *p, size_t size) {
    if (size > (size_t)Image_Pixel_Limit * 8 + (1u << 20) || size > Growth_Ceiling) return nullptr;
    return realloc(p, size);
}

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_ONLY_PSD
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS (1 << 20)
#define STBI_MALLOC(size) Codec_Malloc(size)
#define STBI_REALLOC(p, size) Codec_Realloc(p, size)
#define STBI_FREE(p) free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS <= IMAGE_SIDE_LIMIT, "the decoder never exceeds the image limits");

// --- decoding ----------------------------------------------------------------------------

static uint32_t Big_16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }
static uint32_t Little_16(const uint8_t *p) { return (uint32_t)p[1] << 8 | p[0]; }
static uint32_t Big_32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | p[2] << 8 | p[3]; }
static uint32_t Little_32(const uint8_t *p) { return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | p[1] << 8 | p[0]; }

// The size a JPEG's first start-of-frame marker states, walking the segments before it.
static bool Jpeg_Header_Size(const uint8_t *b, size_t len, int64_t *w, int64_t *h) {
    size_t at = 2;
    while (at + 9 < len) {
        if (b[at] != 0xFF) {
            at++;
            continue;
        }
        if (b[at + 1] >= 0xC0 && b[at + 1] <= 0xC3) {
            *h = Big_16(b + at + 5);
            *w = Big_16(b + at + 7);
            return true;
        }
        uint32_t segment = Big_16(b + at + 2);
        if (segment <= 1) return false;
        at += segment + 2;
    }
    return false;
}

// The size a recognised header states, for data the decoder could not read.
static bool Header_Size(const uint8_t *b, size_t len, int64_t *w, int64_t *h) {
    if (len > 10 && memcmp(b, "GIF8", 4) == 0) {
        *w = Little_16(b + 6);
        *h = Little_16(b + 8);
        return true;
    }
    if (len >= 25 && memcmp(b, "\x89PNG", 4) == 0) {
        *w = Big_32(b + 16);
        *h = Big_32(b + 20);
        return true;
    }
    if (len > 26 && b[0] == 'B' && b[1] == 'M') {
        *w = (int32_t)Little_32(b + 18);
        int64_t height = (int32_t)Little_32(b + 22);
        *h = height < 0 ? -height : height;
        return true;
    }
    if (len > 4 && b[0] == 0xFF && b[1] == 0xD8) return Jpeg_Header_Size(b, len, w, h);
    return false;
}

// A BMP height field of -2^31 has no positive counterpart: the decoder would take its absolute
// value. (A 12-byte core header keeps 16-bit sizes, which are always safe.)
static bool Bmp_Height_Sane(const uint8_t *b, size_t len) {
    if (len < 26 || b[0] != 'B' || b[1] != 'M' || Little_32(b + 14) == 12) return true;
    return Little_32(b + 22) != 0x80000000u;
}

// The bytes the rows of a PNG take once inflated, from its header: per row one filter byte and
// the packed samples, for each of the seven passes of an interlaced image. 0 when the data is
// not a PNG or its header makes no sense; the decoder then finds the fault itself.
static size_t Png_Raw_Size(const uint8_t *b, size_t len) {
    if (len < 29 || memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0 || memcmp(b + 12, "IHDR", 4) != 0) return 0;
    uint64_t w = Big_32(b + 16), h = Big_32(b + 20), depth = b[24];
    static const uint8_t samples[7] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    if (w == 0 || h == 0 || w > IMAGE_SIDE_LIMIT || h > IMAGE_SIDE_LIMIT || b[25] > 6 || !samples[b[25]])
        return 0;
    uint64_t bits = depth * samples[b[25]];
    auto rows = [&](uint64_t pw, uint64_t ph) { return pw && ph ? ph * (1 + (pw * bits + 7) / 8) : 0; };
    if (b[28] != 1) return (size_t)rows(w, h);
    static const uint8_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const uint8_t dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; p++)
        total += rows((w + dx[p] - 1 - x0[p]) / dx[p], (h + dy[p] - 1 - y0[p]) / dy[p]);
    return (size_t)total;
}

// Every scan of a JPEG makes the decoder walk all the image's blocks again, even a scan without
// data, so thousands of empty scans take minutes on a large image. Encoders write about ten
// scans for a progressive image; data with more than this many is not given to the decoder.
constexpr int JPEG_SCAN_LIMIT = 200;

// The scans the decoder would meet: start-of-scan markers outside the segments it skips by
// their length (tables, application data, comments, frame and scan headers). Counting every
// such marker, wherever the decoder might stop, never counts fewer than it would decode.
static int Jpeg_Scan_Count(const uint8_t *b, size_t len) {
    int scans = 0;
    size_t at = 0;
    while (at + 1 < len) {
        if (b[at] != 0xFF || b[at + 1] == 0xFF) {
            at++;
            continue;
        }
        uint8_t code = b[at + 1];
        at += 2;
        if (code == 0xDA) scans++;
        bool has_length = code == 0xDA || code == 0xC4 || code == 0xDB || code == 0xDD || code == 0xDC ||
                          code == 0xFE || (code >= 0xE0 && code <= 0xEF) || (code >= 0xC0 && code <= 0xC2);
        if (has_length && at + 1 < len) at += Big_16(b + at);
    }
    return scans;
}

// Whether the decoder would read the data as a JPEG: a start-of-image marker, which may follow
// any number of 0xFF fill bytes.
static bool Looks_Like_Jpeg(const uint8_t *b, size_t len) {
    size_t at = 0;
    if (len < 2 || b[0] != 0xFF) return false;
    while (at < len && b[at] == 0xFF) at++;
    return at < len && b[at] == 0xD8;
}

// The decoder in use trusts the code counts of a JPEG Huffman table: counts summing past 256
// make it write beyond the table. Every table in the data (wherever a define-table marker
// appears) is checked first; data with such a table is not given to the decoder at all.
static bool Jpeg_Tables_Sane(const uint8_t *b, size_t len) {
    auto byte = [&](size_t at) -> uint32_t { return at < len ? b[at] : 0; };  // past the end reads 0
    for (size_t marker = 0; marker + 1 < len; marker++) {
        if (b[marker] != 0xFF || b[marker + 1] != 0xC4) continue;
        int64_t left = (int64_t)(byte(marker + 2) << 8 | byte(marker + 3)) - 2;
        size_t at = marker + 4;
        while (left > 0 && at < len) {
            uint32_t codes = 0;
            for (int i = 0; i < 16; i++) codes += byte(at + 1 + i);
            if (codes > 256) return false;
            left -= 17 + codes;
            at += 17 + codes;
        }
    }
    return true;
}

Image_Record *Decode_Image_Record(const uint8_t *bytes, size_t len) {
    if (!bytes) return nullptr;
    int w = 0, h = 0, channels = 0;
    stbi_uc *decoded = nullptr;
    bool jpeg = Looks_Like_Jpeg(bytes, len);
    bool trusted = jpeg ? Jpeg_Tables_Sane(bytes, len) && Jpeg_Scan_Count(bytes, len) <= JPEG_SCAN_LIMIT
                        : Bmp_Height_Sane(bytes, len);
    if (len > 0 && len <= (size_t)INT32_MAX && trusted) {
        // The inflated rows grow by doubling from the decoder's guess, which for an interlaced
        // image may be half their size, so a sound PNG needs less than four times its rows;
        // the joined data chunks, at most twice their length, need less still.
        size_t raw = Png_Raw_Size(bytes, len);
        Growth_Ceiling = raw ? 4 * raw + (64u << 10) : SIZE_MAX;
        decoded = stbi_load_from_memory(bytes, (int)len, &w, &h, &channels, 4);
        Growth_Ceiling = SIZE_MAX;
    }
    if (decoded && w > 0 && h > 0) {
        Image_Record *img = Image_Try_New(w, h);
        if (img) {
            size_t count = (size_t)w * (size_t)h;
            for (size_t i = 0; i < count; i++) {
                const uint8_t *s = decoded + i * 4;
                uint8_t *d = img->pixels + i * 4;
                if (s[3] == 0) {
                    d[0] = d[1] = d[2] = 0;
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
                d[3] = (uint8_t)(255 - s[3]);
            }
        }
        stbi_image_free(decoded);
        return img;
    }
    if (decoded) stbi_image_free(decoded);
    int64_t fw, fh;
    if (!Header_Size(bytes, len, &fw, &fh)) return nullptr;
    return Image_Try_New(fw, fh);
}

bool Decode_Image(Value *out, const uint8_t *bytes, size_t len) {
    Image_Record *img = Decode_Image_Record(bytes, len);
    if (!img) return false;
    Set_Image_Record(out, img);
    return true;
}

// --- the PNG writer ----------------------------------------------------------------------

static uint8_t *Put_Big_32(uint8_t *p, uint32_t n) {
    p[0] = (uint8_t)(n >> 24);
    p[1] = (uint8_t)(n >> 16);
    p[2] = (uint8_t)(n >> 8);
    p[3] = (uint8_t)n;
    return p + 4;
}

// One chunk: length, type, data, and the CRC-32 of type and data.
static uint8_t *Put_Chunk(uint8_t *p, const char *type, const uint8_t *data, uint32_t len) {
    p = Put_Big_32(p, len);
    memcpy(p, type, 4);
    if (len) memcpy(p + 4, data, len);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, p, len + 4);
    return Put_Big_32(p + 4 + len, (uint32_t)crc);
}

static const uint32_t Opacity_Flip = [] {
    uint8_t bytes[4] = {0, 0, 0, 0xFF};
    uint32_t word;
    memcpy(&word, bytes, 4);
    return word;
}();

// The raw stream: per row a filter byte 0, then red, green, blue and opacity.
static uint8_t *Raw_Rows(const Image_Record *img, size_t *raw_len) {
    size_t row = 1 + 4 * (size_t)img->width;
    *raw_len = row * (size_t)img->height;
    uint8_t *raw = static_cast<uint8_t *>(malloc(*raw_len));
    if (!raw) return nullptr;
    for (int32_t y = 0; y < img->height; y++) {
        uint8_t *d = raw + row * y;
        const uint8_t *s = img->pixels + (size_t)y * img->width * 4;
        *d++ = 0;
        // opacity is 255 - transparency, which flips every bit of the fourth byte
        for (int32_t x = 0; x < img->width; x++) {
            uint32_t pixel;
            memcpy(&pixel, s + x * 4, 4);
            pixel ^= Opacity_Flip;
            memcpy(d + x * 4, &pixel, 4);
        }
    }
    return raw;
}

bool Encode_Png(const Image_Record *img, uint8_t **out, size_t *out_len) {
    if (!img || !img->pixels || img->width <= 0 || img->height <= 0) return false;
    size_t raw_len;
    uint8_t *raw = Raw_Rows(img, &raw_len);
    if (!raw) return false;
    uLong packed_len = compressBound(raw_len);
    // signature, the IHDR chunk, the IDAT chunk's frame, the IEND chunk
    size_t total = 8 + (12 + 13) + 12 + 12 + packed_len;
    uint8_t *file = static_cast<uint8_t *>(malloc(total));
    if (!file) {
        free(raw);
        return false;
    }
    uint8_t *idat = file + 8 + 25 + 8;  // where the IDAT chunk's data goes
    int status = compress2(idat, &packed_len, raw, raw_len, 6);
    free(raw);
    if (status != Z_OK || packed_len > UINT32_MAX / 2) {
        free(file);
        return false;
    }
    uint8_t header[13];
    Put_Big_32(header, (uint32_t)img->width);
    Put_Big_32(header + 4, (uint32_t)img->height);
    memcpy(header + 8, "\x08\x06\x00\x00\x00", 5);
    uint8_t *p = file;
    memcpy(p, "\x89PNG\r\n\x1a\n", 8);
    p = Put_Chunk(p + 8, "IHDR", header, 13);
    // the compressed data already sits in place: write the frame around it
    p = Put_Big_32(p, (uint32_t)packed_len);
    memcpy(p, "IDAT", 4);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), p, (uInt)(4));
    crc = crc32_z(crc, p + 4, packed_len);
    p = Put_Big_32(p + 4 + packed_len, (uint32_t)crc);
    p = Put_Chunk(p, "IEND", nullptr, 0);
    *out = file;
    *out_len = (size_t)(p - file);
    return true;
}

bool Write_Png(const char *path, const Value *image) {
    if (!image || image->type != TYPE_IMAGE || !image->image) return false;
    uint8_t *bytes;
    size_t len;
    if (!Encode_Png(image->image, &bytes, &len)) return false;
    bool opened;
    try {
        opened = Write_Whole_File(path, "wb", bytes, len);
    } catch (...) {
        free(bytes);
        throw;
    }
    free(bytes);
    if (!opened) Throw_Error("cannot-open", path);
    return true;
}
