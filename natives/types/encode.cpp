// Byte encodings: enbase turns bytes into base 2, 16 or 64 text, debase turns such text
// back into a binary. Decoding never fails: characters outside the alphabet are skipped
// or read as zero, and leftover bits are dropped.
#include <cstring>

#include "core/chars.h"
#include "core/series.h"
#include "eval/function.h"
#include "natives/series/series_args.h"

// Argument slots: the value, whether the base refinement is set, and that refinement's argument.
enum { BASE_VALUE = 0, BASE_FLAG, BASE_ARG };

static const char Hex_Upper[] = "0123456789ABCDEF";

// Only the integers 2 and 16 choose their base; any other integer, a non-integer or an unset
// refinement gives 64.
static int Base_Of(const Value *args, int count) {
    const Value *b = Ref_Set(args, count, BASE_FLAG) ? Ref_Arg(args, count, BASE_ARG) : nullptr;
    return b && b->type == TYPE_INTEGER ? (b->integer == 2 ? 2 : b->integer == 16 ? 16 : 64) : 64;
}

// Two uppercase hex digits per byte, high nibble first, so 0x4F becomes "4F".
static char *Encode_16(char *w, const uint8_t *p, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        *w++ = Hex_Upper[p[i] >> 4];
        *w++ = Hex_Upper[p[i] & 15];
    }
    return w;
}

// Eight '0'/'1' chars per byte, most significant bit first: 0x41 becomes "01000001".
static char *Encode_2(char *w, const uint8_t *p, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        for (int bit = 7; bit >= 0; bit--) *w++ = (char)('0' + ((p[i] >> bit) & 1));
    return w;
}

// Each full group of three bytes packs into 24 bits and becomes four 6-bit alphabet indices.
static char *Encode_64(char *w, const uint8_t *p, int32_t n) {
    int32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t x = (uint32_t)p[i] << 16 | (uint32_t)p[i + 1] << 8 | p[i + 2];
        *w++ = Base64_Alphabet[x >> 18];
        *w++ = Base64_Alphabet[(x >> 12) & 63];
        *w++ = Base64_Alphabet[(x >> 6) & 63];
        *w++ = Base64_Alphabet[x & 63];
    }
    // One leftover byte writes two chars then "=="; two leftover bytes write three chars then "=".
    // For the single byte 0x41, x is 0x410000, giving indices 16 and 16.
    if (i < n) {
        uint32_t x = (uint32_t)p[i] << 16 | (i + 1 < n ? (uint32_t)p[i + 1] << 8 : 0);
        *w++ = Base64_Alphabet[x >> 18];
        *w++ = Base64_Alphabet[(x >> 12) & 63];
        *w++ = i + 1 < n ? Base64_Alphabet[(x >> 6) & 63] : '=';
        *w++ = '=';
    }
    return w;
}

void N_enbase(Value *out, Value *args, int count) {
    const Value *v = &args[BASE_VALUE];
    const uint8_t *p = nullptr;
    int32_t n = 0;
    if (v->type == TYPE_BINARY && v->series) {
        p = v->series->data.bytes;  // the whole binary, whatever its index
        n = v->series->length;
    } else if (v->type == TYPE_STRING && v->series) {
        p = Bytes_At(v->series, Value_Index_Clamped(v));
        n = Value_Remaining(v);
    }
    int base = Base_Of(args, count);
    // The size is exact for each encoder: 5 bytes need 10 chars in base 16, 40 in base 2 and
    // (5+2)/3*4 = 8 in base 64.
    int64_t size = base == 16 ? 2 * (int64_t)n : base == 2 ? 8 * (int64_t)n : ((int64_t)n + 2) / 3 * 4;
    Series *s = Make_Series(KIND_TEXT, size);
    char *w = (char *)s->data.bytes;
    char *end = base == 16 ? Encode_16(w, p, n) : base == 2 ? Encode_2(w, p, n) : Encode_64(w, p, n);
    Set_Series_Length(s, end - w);
    Set_Series(out, TYPE_STRING, s, 0);
}

// --- decoding -------------------------------------------------------------------------

// A char that is not a hexadecimal digit counts as 0.
static int Hex_Value(uint8_t c) {
    int v = Hex_Digit_Value(c);
    return v < 0 ? 0 : v;
}

// Pairs of chars, high nibble first; a char that is not a digit counts as 0.
static uint8_t *Decode_16(uint8_t *w, const uint8_t *p, int32_t n) {
    // An odd final char is ignored, so "A" alone decodes to no bytes.
    for (int32_t i = 0; i + 1 < n; i += 2) *w++ = (uint8_t)(Hex_Value(p[i]) << 4 | Hex_Value(p[i + 1]));
    return w;
}

// Every char other than '0' or '1' is skipped, so spaces and line breaks may separate the digits;
// up to seven trailing bits are dropped.
static uint8_t *Decode_2(uint8_t *w, const uint8_t *p, int32_t n) {
    unsigned acc = 0, bits = 0;
    for (int32_t i = 0; i < n; i++) {
        if (p[i] != '0' && p[i] != '1') continue;
        acc = acc << 1 | (unsigned)(p[i] - '0');
        if (++bits == 8) {
            *w++ = (uint8_t)acc;
            acc = bits = 0;
        }
    }
    return w;
}

static uint8_t *Decode_64(uint8_t *w, const uint8_t *p, int32_t n) {
    uint32_t acc = 0;
    int bits = 0;
    for (int32_t i = 0; i < n; i++) {
        int d = Base64_Digit_Value(p[i]);
        if (d < 0) continue;
        // At most 13 bits are ever pending, so keeping 24 loses nothing. Four digits give three
        // bytes; two digits give one byte, and their last 4 bits are dropped.
        acc = (acc << 6 | (uint32_t)d) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *w++ = (uint8_t)(acc >> bits);
        }
    }
    return w;
}

void N_debase(Value *out, Value *args, int count) {
    const Value *v = &args[BASE_VALUE];
    int32_t n = 0;
    const uint8_t *p = nullptr;
    // Only strings are decoded, from their clamped index; any other value gives an empty binary.
    if (v->type == TYPE_STRING && v->series) {
        p = Bytes_At(v->series, Value_Index_Clamped(v));
        n = Value_Remaining(v);
    }
    int base = Base_Of(args, count);
    // n bytes always suffice: the decoders write at most half (16), an eighth (2) or three
    // quarters (64) of a byte per char.
    Series *s = Make_Series(KIND_BYTES, n);
    uint8_t *w = s->data.bytes;
    uint8_t *end = base == 16 ? Decode_16(w, p, n) : base == 2 ? Decode_2(w, p, n) : Decode_64(w, p, n);
    Set_Series_Length(s, end - w);
    Set_Series(out, TYPE_BINARY, s, 0);
}
