// MD5 and SHA-1 compression functions, their padding, and HMAC. Both digests share one
// 64-byte block buffer; they differ only in the compression step and the byte order of
// the words and the length field.
#include "natives/types/md5_sha1.h"

#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only for x86 targets; it gates the SHA-instruction rounds, the CPUID probe and the
// hardware branch in Digest_Blocks.
#define DIGEST_X86 1
#endif

// Callers pass counts from 1 to 30, so neither shift reaches 32 bits.
static inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// MD5 reads its message words with this little-endian load, SHA-1 with the big-endian one below.
static inline uint32_t Load_Le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline uint32_t Load_Be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// --- MD5 ----------------------------------------------------------------------

static const uint32_t Md5_Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Indexed by round (i >> 4) and by i & 3, so each sixteen-step round cycles through its four
// rotate amounts.
static const int Md5_Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// h holds four chaining words and p one 64-byte block. The block's sixteen words are mixed over 64
// steps and the results are added back into h.
static void Md5_Block(uint32_t *h, const uint8_t *p) {
    uint32_t m[16];
    for (int i = 0; i < 16; i++) m[i] = Load_Le32(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    for (int i = 0; i < 64; i++) {
        int round = i >> 4;
        uint32_t f;
        int g;
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        // g picks the message word for step i. Round 0 takes the words in order; in round 1, i =
        // 17 gives (85 + 1) & 15 = 6.
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
        }
        // The registers rotate one place each step: old d becomes a, old c becomes d, old b
        // becomes c, and only b takes the freshly mixed value.
        uint32_t t = d;
        d = c;
        c = b;
        b = b + Rotl(a + f + Md5_Sines[i] + m[g], Md5_Shifts[round][i & 3]);
        a = t;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d;
}

// --- SHA-1 --------------------------------------------------------------------

// One round: e takes the new word and b turns by 30; the callers rotate the five names
// instead of moving the values, so the rounds stay in registers.
template <int Phase>
static inline void Sha1_Round(uint32_t a, uint32_t &b, uint32_t c, uint32_t d, uint32_t &e, uint32_t w) {
    uint32_t f, k;
    // Phase is a template argument, so the function and constant are fixed at compile time. Phases
    // 1 and 3 share the xor function and differ only in k; phase 2 takes the majority of b, c and
    // d.
    if (Phase == 0) f = d ^ (b & (c ^ d)), k = 0x5A827999;
    else if (Phase == 1) f = b ^ c ^ d, k = 0x6ED9EBA1;
    else if (Phase == 2) f = (b & c) | (d & (b | c)), k = 0x8F1BBCDC;
    else f = b ^ c ^ d, k = 0xCA62C1D6;
    e += Rotl(a, 5) + f + k + w;
    b = Rotl(b, 30);
}

// The message schedule kept as a ring of sixteen words.
static inline uint32_t Sha1_Word(uint32_t *w, int i) {
    if (i < 16) return w[i];
    // For i >= 16 the slots hold w[i-3], w[i-8], w[i-14] and w[i-16]; i = 20 reads slots 1, 12, 6
    // and 4. The result overwrites w[i-16], which no later word reads.
    uint32_t x = Rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
    w[i & 15] = x;
    return x;
}

template <int Phase>
static inline void Sha1_Twenty(uint32_t *w, uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t &e) {
    // Each pass runs five rounds and shifts the register names one place per round, so after five
    // they line up again. Four passes give the phase's twenty rounds, and the words are requested
    // in order so the ring stays consistent.
    for (int i = Phase * 20; i < Phase * 20 + 20; i += 5) {
        Sha1_Round<Phase>(a, b, c, d, e, Sha1_Word(w, i));
        Sha1_Round<Phase>(e, a, b, c, d, Sha1_Word(w, i + 1));
        Sha1_Round<Phase>(d, e, a, b, c, Sha1_Word(w, i + 2));
        Sha1_Round<Phase>(c, d, e, a, b, Sha1_Word(w, i + 3));
        Sha1_Round<Phase>(b, c, d, e, a, Sha1_Word(w, i + 4));
    }
}

// The portable path for one block: sixteen big-endian words, four twenty-round phases, then the
// working registers are added into the five chaining words.
static void Sha1_Block(uint32_t *h, const uint8_t *p) {
    uint32_t w[16];
    for (int i = 0; i < 16; i++) w[i] = Load_Be32(p + 4 * i);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    Sha1_Twenty<0>(w, a, b, c, d, e);
    Sha1_Twenty<1>(w, a, b, c, d, e);
    Sha1_Twenty<2>(w, a, b, c, d, e);
    Sha1_Twenty<3>(w, a, b, c, d, e);
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e;
}

// --- SHA-1 with the x86 SHA extensions -------------------------------------------------

#ifdef DIGEST_X86
// Four rounds per step G; the message words of step G sit in m[G % 4]. The schedule for later
// steps is prepared a few steps ahead (msg1 three, the xor two, msg2 one step before use).
template <int G>
__attribute__((target("sha,sse4.1,ssse3"))) static inline void Sha1_Hw_Step(__m128i *m, __m128i &abcd, __m128i &e,
                                                                         __m128i &e_next) {
    const int k = G % 4;
    // Step 0 has no earlier a to turn into E, so the first four message words are added straight
    // to the chaining E.
    if (G == 0)
        e = _mm_add_epi32(e, m[0]);
    else
        e = _mm_sha1nexte_epu32(e, m[k]);
    // The ABCD value from before these four rounds is kept, because the next step's sha1nexte
    // derives its E from it.
    e_next = abcd;
    if (G >= 3 && G <= 18) m[(k + 1) % 4] = _mm_sha1msg2_epu32(m[(k + 1) % 4], m[k]);
    // G / 5 selects the round function and constant: steps 0 to 4 use 0 and steps 15 to 19 use 3,
    // so twenty steps give 80 rounds.
    abcd = _mm_sha1rnds4_epu32(abcd, e, G / 5);
    if (G >= 1 && G <= 16) m[(k + 3) % 4] = _mm_sha1msg1_epu32(m[(k + 3) % 4], m[k]);
    if (G >= 2 && G <= 17) m[(k + 2) % 4] = _mm_xor_si128(m[(k + 2) % 4], m[k]);
}

template <size_t... G>
__attribute__((target("sha,sse4.1,ssse3"))) static inline void Sha1_Hw_Steps(__m128i *m, __m128i &abcd, __m128i &e0,
                                                                          std::index_sequence<G...>) {
    __m128i e1;
    // the E value alternates between two registers from one step to the next
    ((G % 2 == 0 ? Sha1_Hw_Step<G>(m, abcd, e0, e1) : Sha1_Hw_Step<G>(m, abcd, e1, e0)), ...);
}

__attribute__((target("sha,sse4.1,ssse3"))) static void Sha1_Hw_Blocks(uint32_t *h, const uint8_t *p, size_t blocks) {
    // A shuffle mask that reverses all sixteen bytes. Each word becomes big-endian and the word
    // order flips, putting the first word in the top lane.
    const __m128i swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // The 0x1B shuffle reverses the four words so a lies in the top lane. The same shuffle undoes
    // this when storing.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i *)h), 0x1B);
    // E sits alone in the top lane and is read back from lane 3 at the end.
    __m128i e0 = _mm_set_epi32((int)h[4], 0, 0, 0);
    for (; blocks--; p += DIGEST_BLOCK_SIZE) {
        // The state from before the block is kept for the additions after the twenty steps.
        __m128i abcd_saved = abcd, e_saved = e0, m[4];
        for (int i = 0; i < 4; i++) m[i] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)(p + 16 * i)), swap);
        Sha1_Hw_Steps(m, abcd, e0, std::make_index_sequence<20>());
        // after twenty steps the next E is held in e0
        e0 = _mm_sha1nexte_epu32(e0, e_saved);
        // ABCD is added lane by lane; E was added by the sha1nexte above, which also rotates the
        // last a into place.
        abcd = _mm_add_epi32(abcd, abcd_saved);
    }
    _mm_storeu_si128((__m128i *)h, _mm_shuffle_epi32(abcd, 0x1B));
    h[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

// Checks two feature bits of CPUID leaf 1 and, only if both are set, one bit of leaf 7 subleaf 0.
// A failed query reports no support.
static bool Cpu_Has_Sha() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b >> 29) & 1;
}

// Set during static initialization from the CPUID probe.
bool Digest_Hardware_Sha1 = Cpu_Has_Sha();
#else
bool Digest_Hardware_Sha1 = false;
#endif

// --- shared framing -----------------------------------------------------------

int Digest_Size(Digest_Kind kind) { return kind == DIGEST_MD5 ? MD5_SIZE : SHA1_SIZE; }

// Zeroing clears total and used. All five start words are copied, and MD5 later reads only the
// first four.
void Digest_Init(Digest_State *st, Digest_Kind kind) {
    static const uint32_t start[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    memset(st, 0, sizeof *st);
    st->kind = kind;
    memcpy(st->h, start, sizeof start);
}

static void Digest_Blocks(Digest_State *st, const uint8_t *p, size_t blocks) {
#ifdef DIGEST_X86
    // When the flag is set, every SHA-1 block goes to the hardware rounds, including the buffered
    // block and the padding. MD5 always takes the portable loop.
    if (st->kind == DIGEST_SHA1 && Digest_Hardware_Sha1) return Sha1_Hw_Blocks(st->h, p, blocks);
#endif
    for (; blocks--; p += DIGEST_BLOCK_SIZE) {
        if (st->kind == DIGEST_MD5)
            Md5_Block(st->h, p);
        else
            Sha1_Block(st->h, p);
    }
}

void Digest_Update(Digest_State *st, const uint8_t *data, size_t len) {
    if (len == 0) return;
    st->total += len;
    // First tops up a partly filled block. For example, used = 40 and len = 100 copies 24 bytes,
    // compresses that block and leaves 76 bytes for below.
    if (st->used) {
        size_t take = DIGEST_BLOCK_SIZE - st->used;
        if (take > len) take = len;
        memcpy(st->block + st->used, data, take);
        st->used += (uint32_t)take;
        data += take;
        len -= take;
        // If the new data did not fill the block, it all stays buffered for a later call.
        if (st->used < DIGEST_BLOCK_SIZE) return;
        Digest_Blocks(st, st->block, 1);
        st->used = 0;
    }
    // Whole blocks are compressed straight from the caller's buffer, and the rest is copied to the
    // start of block (12 bytes in the example above).
    size_t blocks = len / DIGEST_BLOCK_SIZE;
    if (blocks) Digest_Blocks(st, data, blocks);
    data += blocks * DIGEST_BLOCK_SIZE;
    len -= blocks * DIGEST_BLOCK_SIZE;
    if (len) memcpy(st->block, data, len);
    st->used = (uint32_t)len;
}

void Digest_Final(Digest_State *st, uint8_t *out) {
    // The bit count is taken before padding, since the padding updates below also add to total.
    uint64_t bits = st->total * 8;
    uint8_t pad[DIGEST_BLOCK_SIZE * 2] = {0x80};
    // Pads to 56 bytes past a block boundary so that the 8-byte length ends a block. used = 10
    // gives 46 bytes; used = 60 gives 60, spilling into a second block (60 + 60 + 8 = 128).
    size_t pad_len = (st->used < 56 ? 56 : 120) - st->used;
    uint8_t length[8];
    for (int i = 0; i < 8; i++) {
        // MD5 stores the bit count least significant byte first, SHA-1 most significant first
        int shift = st->kind == DIGEST_MD5 ? 8 * i : 8 * (7 - i);
        length[i] = (uint8_t)(bits >> shift);
    }
    uint64_t total = st->total;
    Digest_Update(st, pad, pad_len);
    Digest_Update(st, length, 8);
    // total is restored so the state counts only the message bytes, not the padding and length.
    st->total = total;
    // 4 words for MD5 and 5 for SHA-1. MD5 writes each word least significant byte first; SHA-1
    // writes it most significant byte first.
    int words = Digest_Size(st->kind) / 4;
    for (int i = 0; i < words; i++) {
        uint32_t x = st->h[i];
        if (st->kind == DIGEST_MD5) {
            out[4 * i] = (uint8_t)x; out[4 * i + 1] = (uint8_t)(x >> 8);
            out[4 * i + 2] = (uint8_t)(x >> 16); out[4 * i + 3] = (uint8_t)(x >> 24);
        } else {
            out[4 * i] = (uint8_t)(x >> 24); out[4 * i + 1] = (uint8_t)(x >> 16);
            out[4 * i + 2] = (uint8_t)(x >> 8); out[4 * i + 3] = (uint8_t)x;
        }
    }
}

void Digest_Bytes(Digest_Kind kind, const uint8_t *data, size_t len, uint8_t *out) {
    // The state lives on the stack; init, one update and final produce the whole digest.
    Digest_State st;
    Digest_Init(&st, kind);
    Digest_Update(&st, data, len);
    Digest_Final(&st, out);
}

void Hmac_Bytes(Digest_Kind kind, const uint8_t *key, size_t key_len,
                const uint8_t *data, size_t len, uint8_t *out) {
    // A key longer than a block is replaced by its digest, with the rest of k left zero. A shorter
    // key is zero-padded to the block size.
    uint8_t k[DIGEST_BLOCK_SIZE] = {0};
    if (key_len > DIGEST_BLOCK_SIZE)
        Digest_Bytes(kind, key, key_len, k);
    else if (key_len)
        memcpy(k, key, key_len);
    // inner is sized for the larger digest, so either kind fits.
    uint8_t pad[DIGEST_BLOCK_SIZE], inner[DIGEST_MAX_SIZE];
    Digest_State st;
    // The inner hash runs over k xor 0x36 followed by the data.
    for (int i = 0; i < DIGEST_BLOCK_SIZE; i++) pad[i] = k[i] ^ 0x36;
    Digest_Init(&st, kind);
    Digest_Update(&st, pad, DIGEST_BLOCK_SIZE);
    Digest_Update(&st, data, len);
    Digest_Final(&st, inner);
    for (int i = 0; i < DIGEST_BLOCK_SIZE; i++) pad[i] = k[i] ^ 0x5c;
    Digest_Init(&st, kind);
    Digest_Update(&st, pad, DIGEST_BLOCK_SIZE);
    // The outer hash runs over k xor 0x5c followed by the inner digest, whose length depends on
    // kind.
    Digest_Update(&st, inner, Digest_Size(kind));
    Digest_Final(&st, out);
}
