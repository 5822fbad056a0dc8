// The inflater behind decompress: stored, fixed-code and dynamic-code deflate blocks.
// Bits come through a 64-bit reservoir that only ever counts bytes inside the input;
// every code, length and distance is checked before it touches the output.
#include "natives/types/inflate.h"

#include <cstdlib>
#include <cstring>

namespace {

struct Inflate_Failure {};

[[noreturn]] void Fail() { throw Inflate_Failure(); }

// --- bit input ----------------------------------------------------------------------

struct Bit_Reader {
    const uint8_t *in;
    size_t len;
    size_t pos;      // next byte not yet in the reservoir
    uint64_t bits;   // the low `count` bits are valid, least significant first
    int count;
};

inline void Refill(Bit_Reader *br) {
    if (br->count > 56) return;
    if (br->len - br->pos >= 8) {
        // whole-word load: bits above the new count repeat bytes that the next load ORs in again
        uint64_t word;
        memcpy(&word, br->in + br->pos, 8);
        br->bits |= word << br->count;
        br->pos += (size_t)((63 - br->count) >> 3);
        br->count |= 56;
        return;
    }
    while (br->count <= 56 && br->pos < br->len) {
        br->bits |= (uint64_t)br->in[br->pos++] << br->count;
        br->count += 8;
    }
}

inline void Consume(Bit_Reader *br, int n) {
    br->bits >>= n;
    br->count -= n;
}

inline uint32_t Get_Bits(Bit_Reader *br, int n) {
    if (br->count < n) {
        Refill(br);
        if (br->count < n) Fail();  // the data ran out
    }
    uint32_t v = (uint32_t)(br->bits & ((1ull << n) - 1));
    Consume(br, n);
    return v;
}

// --- output --------------------------------------------------------------------------

struct Out_Buffer {
    uint8_t *bytes;
    size_t length;
    size_t capacity;
    size_t limit;
};

// Makes room for `more` bytes past the current length.
void Reserve(Out_Buffer *o, size_t more) {
    if (o->capacity - o->length >= more) return;
    if (more > o->limit - o->length) Fail();
    size_t need = o->length + more;
    size_t cap = o->capacity ? o->capacity : 1024;
    if (cap > o->limit) cap = o->limit;
    while (cap < need) cap = cap > o->limit / 2 ? o->limit : cap * 2;
    uint8_t *grown = (uint8_t *)realloc(o->bytes, cap);
    if (!grown) Fail();
    o->bytes = grown;
    o->capacity = cap;
}

// --- Huffman codes ----------------------------------------------------------------------

enum { MAX_BITS = 15, FAST_BITS = 10, MAX_LITLEN = 288, MAX_DIST = 32 };

// A canonical code: a direct table for codes of up to FAST_BITS bits (entry = symbol << 4 |
// length, 0 for longer or unassigned codes) and the per-length counts for the rest.
struct Huffman {
    uint16_t fast[1 << FAST_BITS];
    uint16_t count[MAX_BITS + 1];
    uint16_t symbol[MAX_LITLEN];
};

uint32_t Reverse_Bits(uint32_t code, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; i++, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// Builds a code from code lengths; an over-subscribed set fails. An incomplete set is kept:
// its unused bit patterns fail only if the data uses them.
void Build_Huffman(Huffman *h, const uint8_t *lengths, int n) {
    memset(h->count, 0, sizeof h->count);
    for (int s = 0; s < n; s++) h->count[lengths[s]]++;
    h->count[0] = 0;
    int left = 1;
    for (int l = 1; l <= MAX_BITS; l++) {
        left = (left << 1) - h->count[l];
        if (left < 0) Fail();
    }
    uint16_t offset[MAX_BITS + 2];
    uint32_t next_code[MAX_BITS + 1];
    offset[1] = 0;
    uint32_t code = 0;
    for (int l = 1; l <= MAX_BITS; l++) {
        offset[l + 1] = (uint16_t)(offset[l] + h->count[l]);
        code = (code + h->count[l - 1]) << 1;
        next_code[l] = code;
    }
    memset(h->fast, 0, sizeof h->fast);
    for (int s = 0; s < n; s++) {
        int l = lengths[s];
        if (!l) continue;
        h->symbol[offset[l]++] = (uint16_t)s;
        uint32_t c = next_code[l]++;
        if (l > FAST_BITS) continue;
        for (uint32_t i = Reverse_Bits(c, l); i < (1u << FAST_BITS); i += 1u << l)
            h->fast[i] = (uint16_t)(s << 4 | l);
    }
}

// Long codes are walked one bit at a time, canonical code by canonical code.
int Decode_Slow(Bit_Reader *br, const Huffman *h) {
    int code = 0, first = 0, index = 0;
    for (int l = 1; l <= MAX_BITS; l++) {
        code |= (int)Get_Bits(br, 1);
        int n = h->count[l];
        if (code - first < n) return h->symbol[index + (code - first)];
        index += n;
        first = (first + n) << 1;
        code <<= 1;
    }
    Fail();  // a pattern no symbol owns
}

inline int Decode(Bit_Reader *br, const Huffman *h) {
    Refill(br);
    uint16_t e = h->fast[br->bits & ((1u << FAST_BITS) - 1)];
    if (e) {
        int l = e & 15;
        if (l > br->count) Fail();
        Consume(br, l);
        return e >> 4;
    }
    return Decode_Slow(br, h);
}

// --- blocks ----------------------------------------------------------------------------

const uint16_t Length_Base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t Length_Extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t Dist_Base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t Dist_Extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Copy_Match(Out_Buffer *o, size_t dist, size_t len) {
    if (dist == 0 || dist > o->length) Fail();  // reaches before the start of the output
    Reserve(o, len);
    uint8_t *d = o->bytes + o->length;
    const uint8_t *s = d - dist;
    o->length += len;
    // the copied span repeats with period dist, so each copy may take everything written so far
    while (len) {
        size_t chunk = (size_t)(d - s);
        if (chunk > len) chunk = len;
        memcpy(d, s, chunk);
        d += chunk;
        len -= chunk;
    }
}

void Inflate_Codes(Bit_Reader *br, Out_Buffer *o, const Huffman *lit, const Huffman *dist) {
    for (;;) {
        int sym = Decode(br, lit);
        if (sym < 256) {
            if (o->length == o->capacity) Reserve(o, 1);
            o->bytes[o->length++] = (uint8_t)sym;
            continue;
        }
        if (sym == 256) return;
        sym -= 257;
        if (sym >= 29) Fail();
        size_t len = Length_Base[sym] + Get_Bits(br, Length_Extra[sym]);
        int d = Decode(br, dist);
        if (d >= 30) Fail();
        size_t distance = Dist_Base[d] + Get_Bits(br, Dist_Extra[d]);
        Copy_Match(o, distance, len);
    }
}

void Inflate_Stored(Bit_Reader *br, Out_Buffer *o) {
    // drop to a byte boundary and hand the whole bytes still in the reservoir back to the input
    Consume(br, br->count & 7);
    br->pos -= (size_t)(br->count >> 3);
    br->bits = 0;
    br->count = 0;
    if (br->len - br->pos < 4) Fail();
    const uint8_t *p = br->in + br->pos;
    uint32_t len = p[0] | (uint32_t)p[1] << 8;
    uint32_t nlen = p[2] | (uint32_t)p[3] << 8;
    if (len != (~nlen & 0xFFFF)) Fail();
    br->pos += 4;
    if (br->len - br->pos < len) Fail();
    Reserve(o, len);
    if (len) memcpy(o->bytes + o->length, br->in + br->pos, len);
    o->length += len;
    br->pos += len;
}

void Inflate_Fixed(Bit_Reader *br, Out_Buffer *o) {
    static Huffman lit, dist;
    static bool ready = false;
    if (!ready) {
        uint8_t lengths[MAX_LITLEN];
        for (int s = 0; s < MAX_LITLEN; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        Build_Huffman(&lit, lengths, MAX_LITLEN);
        for (int s = 0; s < MAX_DIST; s++) lengths[s] = 5;
        Build_Huffman(&dist, lengths, MAX_DIST);
        ready = true;
    }
    Inflate_Codes(br, o, &lit, &dist);
}

void Inflate_Dynamic(Bit_Reader *br, Out_Buffer *o) {
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlit = (int)Get_Bits(br, 5) + 257;
    int ndist = (int)Get_Bits(br, 5) + 1;
    int ncode = (int)Get_Bits(br, 4) + 4;
    if (nlit > 286 || ndist > 30) Fail();

    uint8_t lengths[MAX_LITLEN + MAX_DIST];
    memset(lengths, 0, 19);
    for (int i = 0; i < ncode; i++) lengths[order[i]] = (uint8_t)Get_Bits(br, 3);
    Huffman lencode;
    Build_Huffman(&lencode, lengths, 19);

    int total = nlit + ndist;
    for (int i = 0; i < total;) {
        int sym = Decode(br, &lencode);
        if (sym < 16) {
            lengths[i++] = (uint8_t)sym;
            continue;
        }
        uint8_t value = 0;
        int repeat;
        if (sym == 16) {
            if (i == 0) Fail();  // nothing to repeat
            value = lengths[i - 1];
            repeat = 3 + (int)Get_Bits(br, 2);
        } else if (sym == 17) {
            repeat = 3 + (int)Get_Bits(br, 3);
        } else {
            repeat = 11 + (int)Get_Bits(br, 7);
        }
        if (repeat > total - i) Fail();
        memset(lengths + i, value, (size_t)repeat);
        i += repeat;
    }
    if (lengths[256] == 0) Fail();  // a block that could never end
    Huffman lit, dist;
    Build_Huffman(&lit, lengths, nlit);
    Build_Huffman(&dist, lengths + nlit, ndist);
    Inflate_Codes(br, o, &lit, &dist);
}

bool Inflate_Blocks(const uint8_t *data, size_t len, Inflate_Output *out, size_t limit) {
    Bit_Reader br = {data, len, 0, 0, 0};
    Out_Buffer o = {nullptr, 0, 0, limit > INFLATE_MAX_OUTPUT ? (size_t)INFLATE_MAX_OUTPUT : limit};
    try {
        Reserve(&o, 1);
        bool last;
        do {
            last = Get_Bits(&br, 1) != 0;
            switch (Get_Bits(&br, 2)) {
            case 0: Inflate_Stored(&br, &o); break;
            case 1: Inflate_Fixed(&br, &o); break;
            case 2: Inflate_Dynamic(&br, &o); break;
            default: Fail();
            }
        } while (!last);
    } catch (const Inflate_Failure &) {
        free(o.bytes);
        out->bytes = nullptr;
        out->length = 0;
        return false;
    }
    out->bytes = o.bytes;
    out->length = o.length;
    return true;
}

}  // namespace

bool Inflate_Raw(const uint8_t *data, size_t len, Inflate_Output *out, size_t limit) {
    return Inflate_Blocks(data, len, out, limit);
}

bool Inflate_Zlib(const uint8_t *data, size_t len, Inflate_Output *out, size_t limit) {
    if (len < 2 || data[0] != 120) {
        out->bytes = nullptr;
        out->length = 0;
        return false;
    }
    return Inflate_Blocks(data + 2, len - 2, out, limit);
}
