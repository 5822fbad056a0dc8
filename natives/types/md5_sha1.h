// MD5 and SHA-1 digests and HMAC over either of them: the secure modes of checksum.
// A Digest_State is a plain record fed in pieces, so HMAC and large inputs need no copies.
#pragma once
#include <cstddef>
#include <cstdint>

enum Digest_Kind { DIGEST_MD5, DIGEST_SHA1 };
enum { MD5_SIZE = 16, SHA1_SIZE = 20, DIGEST_MAX_SIZE = 20, DIGEST_BLOCK_SIZE = 64 };

struct Digest_State {
    Digest_Kind kind;
    uint32_t h[5];
    uint64_t total;   // bytes fed so far
    uint32_t used;    // bytes waiting in block
    uint8_t block[DIGEST_BLOCK_SIZE];
};

// True when SHA-1 runs on the processor's SHA instructions (found at start-up); tests turn it
// off to check the portable rounds too.
extern bool Digest_Hardware_Sha1;

int Digest_Size(Digest_Kind kind);
void Digest_Init(Digest_State *st, Digest_Kind kind);
void Digest_Update(Digest_State *st, const uint8_t *data, size_t len);
// Writes Digest_Size(kind) bytes to out.
void Digest_Final(Digest_State *st, uint8_t *out);

// One-shot digest of a buffer.
void Digest_Bytes(Digest_Kind kind, const uint8_t *data, size_t len, uint8_t *out);
// HMAC with a 64-byte block; a longer key is hashed first.
void Hmac_Bytes(Digest_Kind kind, const uint8_t *key, size_t key_len,
                const uint8_t *data, size_t len, uint8_t *out);
