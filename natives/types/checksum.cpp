// checksum: picks one of six results over the remaining bytes of a string-like value:
// the CRC-24 default, the Internet sum (/tcp), a folded lookup2 hash (/hash), an MD5 or
// SHA-1 digest (/secure, /method) or an HMAC (/key).
#include "natives/types/checksum.h"

#include <strings.h>

#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "natives/series/series_args.h"
#include "natives/types/md5_sha1.h"

// --- CRC-24 -------------------------------------------------------------------

static uint32_t Crc24_Table[256];
// Set once the table has been filled; CRC24_Update tests it on each call, so the table is built on
// first use and kept from then on.
static bool Crc24_Ready = false;

static void Build_Crc24_Table() {
    for (uint32_t v = 0; v < 256; v++) {
        uint32_t r = 0;
        for (int step = 0; step < 8; step++) {
            // Each of the eight steps takes the next bit of v from the top, moved up to bit 23 by
            // the shifts. When that bit xored with the register's top bit is 1, the shifted
            // register is xored with the polynomial, so the entry is the register after feeding v
            // through with a zero start.
            bool top = ((r ^ (v << 16 << step)) >> 23) & 1;
            r = ((r << 1) & 0xFFFFFF) ^ (top ? 0x864CFB : 0);
        }
        Crc24_Table[v] = r;
    }
    Crc24_Ready = true;
}

// The CRC-24 of OpenPGP, except that the register starts from the length plus the first byte.
uint32_t CRC24_Update(uint32_t r, const uint8_t *data, size_t len) {
    if (!Crc24_Ready) Build_Crc24_Table();
    for (size_t i = 0; i < len; i++)
        r = ((r << 8) & 0xFFFFFF) ^ Crc24_Table[((r >> 16) ^ data[i]) & 0xFF];
    return r & 0xFFFFFF;
}

int64_t CRC24_Checksum(const uint8_t *data, size_t len) {
    // Empty input returns 0 before data[0] is read for the seed. For the bytes 65 and 66 the
    // register starts at 2 + 65 = 67.
    if (len == 0) return 0;
    return CRC24_Update((uint32_t)((len + data[0]) & 0xFFFFFF), data, len);
}

// --- Internet checksum ----------------------------------------------------------

int64_t TCP_Checksum(const uint8_t *data, size_t len) {
    uint64_t sum = 0;
    size_t i = 0;
    // Byte pairs are read big-endian as 16-bit words, so the bytes 1 and 2 add 0x0102.
    for (; i + 1 < len; i += 2) sum += (uint32_t)data[i] << 8 | data[i + 1];
    // an odd last byte counts as a plain value, not as the high half of a word
    if (i < len) sum += data[i];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return (~sum) & 0xFFFF;
}

// --- folded lookup2 hash --------------------------------------------------------

static uint8_t Hash_Fold_Table[256];
static bool Hash_Fold_Ready = false;

// Every byte maps to itself except 'a'..'z', which map to 'A'..'Z', and the other listed bytes,
// which map to the values set here. Bytes that differ only by these mappings therefore hash alike.
static void Build_Hash_Fold_Table() {
    for (int c = 0; c < 256; c++) Hash_Fold_Table[c] = (uint8_t)c;
    for (int c = 'a'; c <= 'z'; c++) Hash_Fold_Table[c] = (uint8_t)(c - 32);
    for (int c = 224; c <= 254; c++)
        if (c != 247) Hash_Fold_Table[c] = (uint8_t)(c - 32);
    Hash_Fold_Table[154] = 138;
    Hash_Fold_Table[157] = 141;
    Hash_Fold_Table[158] = 142;
    Hash_Fold_Table[255] = 159;
    Hash_Fold_Ready = true;
}

static inline void Lookup2_Mix(uint32_t &a, uint32_t &b, uint32_t &c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

uint32_t Lookup2_Folded(const uint8_t *data, size_t len) {
    if (!Hash_Fold_Ready) Build_Hash_Fold_Table();
    const uint8_t *fold = Hash_Fold_Table;
    uint32_t a = 0x9E3779B9, b = 0x9E3779B9, c = 0x9E3779B9;
    size_t i = 0;
    // Four folded bytes are read little-endian: the bytes 1, 2, 3 and 4 give 0x04030201.
    auto word = [&](size_t at) {
        return (uint32_t)fold[data[at]] | (uint32_t)fold[data[at + 1]] << 8 |
               (uint32_t)fold[data[at + 2]] << 16 | (uint32_t)fold[data[at + 3]] << 24;
    };
    // Only whole 12-byte blocks are taken here. The test is written as len - i because i never
    // passes len, so it cannot wrap. For len 25 two blocks are mixed, leaving i at 24 and one byte
    // of tail.
    for (; len - i >= 12; i += 12) {
        a += word(i);
        b += word(i + 4);
        c += word(i + 8);
        Lookup2_Mix(a, b, c);
    }
    // c takes the full length before the tail is added, so inputs that differ only in trailing
    // zero bytes still hash apart.
    c += (uint32_t)len;
    // the tail is taken from the last byte backwards: tail[0] is the final byte of the data
    size_t rest = len - i;
    uint8_t tail[11] = {0};
    for (size_t k = 0; k < rest; k++) tail[k] = fold[data[len - 1 - k]];
    // The cases fall through from the number of tail bytes down to 1. They fill a from its low
    // byte, then b, then only the upper three bytes of c, whose low byte has taken the length.
    // With one byte left, only the final byte is added, to a.
    switch (rest) {
    case 11: c += (uint32_t)tail[10] << 24; [[fallthrough]];
    case 10: c += (uint32_t)tail[9] << 16; [[fallthrough]];
    case 9: c += (uint32_t)tail[8] << 8; [[fallthrough]];
    case 8: b += (uint32_t)tail[7] << 24; [[fallthrough]];
    case 7: b += (uint32_t)tail[6] << 16; [[fallthrough]];
    case 6: b += (uint32_t)tail[5] << 8; [[fallthrough]];
    case 5: b += tail[4]; [[fallthrough]];
    case 4: a += (uint32_t)tail[3] << 24; [[fallthrough]];
    case 3: a += (uint32_t)tail[2] << 16; [[fallthrough]];
    case 2: a += (uint32_t)tail[1] << 8; [[fallthrough]];
    case 1: a += tail[0]; break;
    default: break;
    }
    Lookup2_Mix(a, b, c);
    return c;
}

int64_t Hash_Checksum(const uint8_t *data, size_t len, int64_t size) {
    // A size of 1 or less returns 0 without dividing. Otherwise the result lies in 0..size-1.
    if (size <= 1) return 0;
    return (int64_t)(Lookup2_Folded(data, len) % (uint64_t)size);
}

// --- the native -------------------------------------------------------------------

// Argument cells of the documented spec.
enum { ARG_DATA, ARG_TCP, ARG_SECURE, ARG_HASH, ARG_SIZE, ARG_METHOD, ARG_WORD, ARG_KEY, ARG_KEY_VALUE };

static const uint8_t *Remaining_Bytes(const Value *v, size_t *len) {
    int32_t at = Value_Index_Clamped(v);
    *len = (size_t)(v->series->length - at);
    return Bytes_At(v->series, at);
}

static void Set_Digest(Value *out, const uint8_t *bytes, Digest_Kind kind) {
    Set_Binary(out, bytes, (size_t)Digest_Size(kind));
}

void N_checksum(Value *out, Value *args, int count) {
    const Value *data = &args[ARG_DATA];
    // Every branch below reads the data as bytes from its index, so other types are rejected
    // before any of them.
    if (!Is_Byte_Series_Type(data->type)) Throw_Expect_Arg("checksum", "data", "any-string!");
    size_t len;
    const uint8_t *bytes = Remaining_Bytes(data, &len);

    bool by_method = Ref_Set(args, count, ARG_METHOD);
    Digest_Kind kind = DIGEST_SHA1;
    // The method word is compared without case. md5 selects MD5, sha1 keeps the SHA-1 default, and
    // any other word raises invalid-arg.
    if (by_method) {
        const Value *word = &args[ARG_WORD];
        if (word->type != TYPE_WORD && word->type != TYPE_LIT_WORD) Throw_Expect_Arg("checksum", "word", "word!");
        if (strcasecmp(Word_Name(word), "md5") == 0)
            kind = DIGEST_MD5;
        else if (strcasecmp(Word_Name(word), "sha1") != 0)
            Throw_Error("invalid-arg", Word_Name(word));
    }
    bool secure = Ref_Set(args, count, ARG_SECURE);
    // The buffer is sized for the largest digest. Set_Digest copies out only the bytes of the kind
    // used.
    uint8_t digest[DIGEST_MAX_SIZE];

    if (Ref_Set(args, count, ARG_KEY)) {
        const Value *key = &args[ARG_KEY_VALUE];
        if (!Is_Byte_Series_Type(key->type)) Throw_Expect_Arg("checksum", "key-value", "any-string!");
        // /secure asks for SHA-1 even when /method named md5
        Digest_Kind hmac_kind = (by_method && kind == DIGEST_MD5 && !secure) ? DIGEST_MD5 : DIGEST_SHA1;
        size_t key_len;
        const uint8_t *key_bytes = Remaining_Bytes(key, &key_len);
        Hmac_Bytes(hmac_kind, key_bytes, key_len, bytes, len, digest);
        Set_Digest(out, digest, hmac_kind);
        return;
    }
    // The branches are tried in a fixed order: /key, then /secure or /method, then /tcp, then
    // /hash, and otherwise CRC-24. So /tcp given with /secure still returns a digest.
    if (secure || by_method) {
        Digest_Bytes(kind, bytes, len, digest);
        Set_Digest(out, digest, kind);
        return;
    }
    if (Ref_Set(args, count, ARG_TCP)) {
        Set_Integer(out, TCP_Checksum(bytes, len));
        return;
    }
    if (Ref_Set(args, count, ARG_HASH)) {
        const Value *size = &args[ARG_SIZE];
        // /hash without an integer size raises an error rather than falling back to CRC-24.
        if (size->type != TYPE_INTEGER) Throw_Expect_Arg("checksum", "size", "integer!");
        Set_Integer(out, Hash_Checksum(bytes, len, size->integer));
        return;
    }
    Set_Integer(out, CRC24_Checksum(bytes, len));
}
