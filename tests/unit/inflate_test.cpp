// The inflater: round trips of every kind of block zlib writes, truncation at every length,
// hand-built streams for each rejection rule (header, stored lengths, bad codes, distances,
// code-length sets), the output limit, and the inputs the fuzzer once failed on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "natives/types/inflate.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Runs the inflater; the output is copied out and the buffer released.
bool Inflate(const Bytes &in, Bytes *out = nullptr, size_t limit = INFLATE_MAX_OUTPUT) {
    Inflate_Output r;
    bool ok = Inflate_Zlib(in.data(), in.size(), &r, limit);
    if (ok && out) out->assign(r.bytes, r.bytes + r.length);
    if (!ok) EXPECT_EQ(r.bytes, nullptr);
    free(r.bytes);
    return ok;
}

Bytes Deflate(const Bytes &data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z = {};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t *>(data.data());
    z.avail_in = (uInt)data.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Text(size_t n) {
    Bytes b;
    const char *words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon\n", "zeta, "};
    for (size_t i = 0; b.size() < n; i++) {
        const char *w = words[(i * 7 + i / 3) % 6];
        b.insert(b.end(), w, w + strlen(w));
        b.push_back((uint8_t)('0' + i % 10));
    }
    b.resize(n);
    return b;
}

Bytes Noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (auto &x : b) {
        seed = seed * 1103515245u + 12345u;
        x = (uint8_t)(seed >> 16);
    }
    return b;
}

// Symbol frequencies halving one after another give codes longer than the direct table.
Bytes Skewed(size_t n) {
    Bytes b;
    uint32_t seed = 7;
    while (b.size() < n) {
        seed = seed * 1103515245u + 12345u;
        uint32_t r = seed >> 8, sym = 0;
        while ((r & 1) && sym < 40) { r >>= 1; sym++; }
        b.push_back((uint8_t)(sym * 5 + 1));
    }
    return b;
}

TEST(Inflate, RoundTripsEveryBlockKindZlibWrites) {
    std::vector<Bytes> inputs = {Bytes(), Bytes{'x'}, Text(100), Text(5000), Text(300000),
                                 Noise(70000, 1), Skewed(200000), Bytes(100000, 'a')};
    struct { int level, strategy; } modes[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY},
                                               {6, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                                               {6, Z_FIXED}, {6, Z_HUFFMAN_ONLY}, {6, Z_RLE}, {6, Z_FILTERED}};
    for (size_t i = 0; i < inputs.size(); i++) {
        for (auto m : modes) {
            Bytes packed = Deflate(inputs[i], m.level, m.strategy), out;
            ASSERT_TRUE(Inflate(packed, &out)) << "input " << i << " level " << m.level << " strategy " << m.strategy;
            ASSERT_TRUE(out == inputs[i]) << "input " << i << " level " << m.level << " strategy " << m.strategy;
        }
    }
}

TEST(Inflate, EveryTruncationBeforeTheFinalBlockEndsFails) {
    for (int level : {0, 6}) {
        Bytes packed = Deflate(Text(3000), level, level ? Z_DEFAULT_STRATEGY : Z_DEFAULT_STRATEGY);
        size_t deflate_end = packed.size() - 4;  // the Adler-32 field is never read
        for (size_t n = 0; n < deflate_end; n++) {
            Bytes cut(packed.begin(), packed.begin() + n);
            ASSERT_FALSE(Inflate(cut)) << "level " << level << " cut at " << n;
        }
        Bytes no_adler(packed.begin(), packed.begin() + deflate_end);
        EXPECT_TRUE(Inflate(no_adler));
    }
}

TEST(Inflate, HeaderRules) {
    Bytes packed = Deflate(Text(50), 6), out;
    EXPECT_FALSE(Inflate(Bytes()));
    EXPECT_FALSE(Inflate(Bytes{120}));
    Bytes wrong = packed;
    wrong[0] = 0x58;
    EXPECT_FALSE(Inflate(wrong));
    // the second header byte, even with the dictionary flag, and the trailer are not checked
    Bytes odd = packed;
    odd[1] = 0xFF;
    odd[odd.size() - 1] ^= 0x55;
    ASSERT_TRUE(Inflate(odd, &out));
    EXPECT_TRUE(out == Text(50));
}

// Writes bit fields least significant bit first and Huffman codes most significant bit first.
struct Bit_Writer {
    Bytes bytes{120, 1};
    uint32_t acc = 0;
    int n = 0;
    void Put(uint32_t v, int bits) {
        for (int i = 0; i < bits; i++) {
            acc |= ((v >> i) & 1) << n;
            if (++n == 8) { bytes.push_back((uint8_t)acc); acc = 0; n = 0; }
        }
    }
    void Code(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; i--) Put((code >> i) & 1, 1);
    }
    void Align() { if (n) Put(0, 8 - n); }
    Bytes Done() { Align(); return bytes; }
};

// Fixed-code helpers: literal/length symbol and 5-bit distance code.
void Fixed_Lit(Bit_Writer &w, int sym) {
    if (sym < 144) w.Code(0x30 + sym, 8);
    else if (sym < 256) w.Code(0x190 + sym - 144, 9);
    else if (sym < 280) w.Code(sym - 256, 7);
    else w.Code(0xC0 + sym - 280, 8);
}

TEST(Inflate, StoredBlocks) {
    Bit_Writer w;
    w.Put(1, 1); w.Put(0, 2); w.Align();
    Bytes good = w.Done();
    Bytes body = {3, 0, 0xFC, 0xFF, 'a', 'b', 'c'};
    good.insert(good.end(), body.begin(), body.end());
    Bytes out;
    ASSERT_TRUE(Inflate(good, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abc");

    Bytes bad_complement = good;
    bad_complement[4] = 0xFD;
    EXPECT_FALSE(Inflate(bad_complement));
    Bytes too_long = good;
    too_long[2] = 4, too_long[4] = 0xFB;  // four bytes announced, three present
    EXPECT_FALSE(Inflate(too_long));

    // an empty stored final block gives an empty result
    Bytes empty = {120, 1, 1, 0, 0, 0xFF, 0xFF};
    ASSERT_TRUE(Inflate(empty, &out));
    EXPECT_TRUE(out.empty());
}

TEST(Inflate, BlocksChainUntilTheFinalOne) {
    Bit_Writer w;
    w.Put(0, 1); w.Put(1, 2);  // fixed, not final
    Fixed_Lit(w, 'h'); Fixed_Lit(w, 'i'); Fixed_Lit(w, 256);
    w.Put(1, 1); w.Put(1, 2);  // fixed, final: "!" and a copy of the first three bytes
    Fixed_Lit(w, '!');
    Fixed_Lit(w, 257); w.Code(2, 5);  // length 3, distance 3
    Fixed_Lit(w, 256);
    Bytes packed = w.Done(), out;
    ASSERT_TRUE(Inflate(packed, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hi!hi!");
    packed.push_back(0xEE);  // anything after the final block is ignored
    EXPECT_TRUE(Inflate(packed));
}

TEST(Inflate, RejectsBadCodesAndDistances) {
    auto fixed = [](auto body) {
        Bit_Writer w;
        w.Put(1, 1); w.Put(1, 2);
        body(w);
        return w.Done();
    };
    // block type 3
    Bit_Writer reserved;
    reserved.Put(1, 1); reserved.Put(3, 2);
    EXPECT_FALSE(Inflate(reserved.Done()));
    // a match before any output, and one reaching one byte too far back
    EXPECT_FALSE(Inflate(fixed([](Bit_Writer &w) { Fixed_Lit(w, 257); w.Code(0, 5); Fixed_Lit(w, 256); })));
    EXPECT_FALSE(Inflate(fixed([](Bit_Writer &w) {
        Fixed_Lit(w, 'a'); Fixed_Lit(w, 257); w.Code(1, 5); Fixed_Lit(w, 256);
    })));
    EXPECT_TRUE(Inflate(fixed([](Bit_Writer &w) {
        Fixed_Lit(w, 'a'); Fixed_Lit(w, 257); w.Code(0, 5); Fixed_Lit(w, 256);
    })));
    // literal/length symbols 286 and 287, distance codes 30 and 31
    for (int sym : {286, 287})
        EXPECT_FALSE(Inflate(fixed([sym](Bit_Writer &w) { Fixed_Lit(w, 'a'); Fixed_Lit(w, sym); Fixed_Lit(w, 256); })));
    for (int d : {30, 31})
        EXPECT_FALSE(Inflate(fixed([d](Bit_Writer &w) { Fixed_Lit(w, 'a'); Fixed_Lit(w, 257); w.Code(d, 5); Fixed_Lit(w, 256); })));
    // the longest distance with its extra bits, on 32768 bytes of stored output
    Bit_Writer far;
    Bytes out;
    far.Put(0, 1); far.Put(0, 2); far.Align();
    Bytes packed = far.Done();
    packed.insert(packed.end(), {0x00, 0x80, 0xFF, 0x7F});
    Bytes block = Noise(32768, 3);
    packed.insert(packed.end(), block.begin(), block.end());
    Bit_Writer tail;
    tail.bytes.clear();
    tail.Put(1, 1); tail.Put(1, 2);
    Fixed_Lit(tail, 285); tail.Code(29, 5); tail.Put(8191, 13);  // length 258, distance 32768
    Fixed_Lit(tail, 256);
    Bytes t = tail.Done();
    packed.insert(packed.end(), t.begin(), t.end());
    ASSERT_TRUE(Inflate(packed, &out));
    ASSERT_EQ(out.size(), 32768u + 258u);
    EXPECT_TRUE(std::equal(out.begin() + 32768, out.end(), block.begin()));
}

// A dynamic block header from literal/length and distance code lengths, with a complete
// code-length code (symbols 0..12 four bits, 13..18 five bits), lengths written one by one.
struct Dynamic_Header {
    std::vector<int> lit, dist;
    int hlit_field = -1, hdist_field = -1;  // override the counts as written
    std::vector<std::pair<int, int>> raw;   // (code-length symbol, extra bits) in place of the lengths
};

void Code_Length_Symbol(Bit_Writer &w, int sym) {
    if (sym <= 12) w.Code(sym, 4);
    else w.Code(26 + (sym - 13), 5);
}

void Write_Dynamic(Bit_Writer &w, const Dynamic_Header &h, bool final) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Put(final, 1); w.Put(2, 2);
    w.Put(h.hlit_field >= 0 ? h.hlit_field : (int)h.lit.size() - 257, 5);
    w.Put(h.hdist_field >= 0 ? h.hdist_field : (int)h.dist.size() - 1, 5);
    w.Put(15, 4);
    for (int i = 0; i < 19; i++) w.Put(order[i] <= 12 ? 4 : 5, 3);
    if (!h.raw.empty()) {
        for (auto [sym, extra] : h.raw) {
            Code_Length_Symbol(w, sym);
            if (sym == 16) w.Put(extra, 2);
            if (sym == 17) w.Put(extra, 3);
            if (sym == 18) w.Put(extra, 7);
        }
        return;
    }
    for (int l : h.lit) Code_Length_Symbol(w, l);
    for (int l : h.dist) Code_Length_Symbol(w, l);
}

// Canonical codes for a set of lengths.
std::vector<uint32_t> Canonical(const std::vector<int> &lengths) {
    int count[16] = {0};
    for (int l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[16] = {0}, code = 0;
    for (int b = 1; b < 16; b++) next[b] = code = (code + count[b - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

TEST(Inflate, DynamicBlockWithLongCodes) {
    // literal lengths 1, 2, ..., 14, 15, 15 give the longest codes a block may use
    Dynamic_Header h;
    h.lit.assign(257, 0);
    for (int i = 0; i < 15; i++) h.lit['a' + i] = i + 1;
    h.lit[256] = 15;
    h.dist = {1};
    Bit_Writer w;
    Write_Dynamic(w, h, true);
    auto codes = Canonical(h.lit);
    std::string text = "aobncmdlekfjgih";
    for (char c : text) w.Code(codes[(uint8_t)c], h.lit[(uint8_t)c]);
    w.Code(codes[256], 15);
    Bytes out;
    ASSERT_TRUE(Inflate(w.Done(), &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), text);
}

TEST(Inflate, RejectsBadCodeLengthSets) {
    auto base = [] {
        Dynamic_Header h;
        h.lit.assign(257, 0);
        h.lit['a'] = 1;
        h.lit[256] = 1;
        h.dist = {1};
        return h;
    };
    auto run = [](const Dynamic_Header &h) {
        Bit_Writer w;
        Write_Dynamic(w, h, true);
        w.Code(0, 1);  // 'a'
        w.Code(1, 1);  // end of block
        return Inflate(w.Done());
    };
    EXPECT_TRUE(run(base()));

    Dynamic_Header too_many_lit = base();
    too_many_lit.hlit_field = 30;  // 287 literal/length codes
    EXPECT_FALSE(run(too_many_lit));
    Dynamic_Header too_many_dist = base();
    too_many_dist.hdist_field = 30;  // 31 distance codes
    EXPECT_FALSE(run(too_many_dist));

    Dynamic_Header no_end = base();
    no_end.lit[256] = 0;
    no_end.lit['b'] = 1;
    EXPECT_FALSE(run(no_end));

    Dynamic_Header oversubscribed = base();
    oversubscribed.lit['b'] = 1;  // three one-bit codes
    EXPECT_FALSE(run(oversubscribed));

    Dynamic_Header repeat_first = base();
    repeat_first.raw = {{16, 0}};  // "repeat the previous length" with nothing before it
    EXPECT_FALSE(run(repeat_first));

    Dynamic_Header repeat_past_end = base();
    repeat_past_end.raw = {{18, 127}, {18, 127}, {18, 127}};  // 3 x 138 zeros > 258 lengths
    EXPECT_FALSE(run(repeat_past_end));
}

TEST(Inflate, UnusedPatternOfAnIncompleteCodeFails) {
    // one literal of two bits and the end code of two bits: patterns 10 and 11 are unowned
    Dynamic_Header h;
    h.lit.assign(257, 0);
    h.lit['a'] = 2;
    h.lit[256] = 2;
    h.dist = {1};
    for (uint32_t pattern : {0u, 1u, 2u, 3u}) {
        Bit_Writer w;
        Write_Dynamic(w, h, true);
        w.Code(pattern, 2);
        w.Code(1, 2);  // end of block
        bool ok = Inflate(w.Done());
        EXPECT_EQ(ok, pattern < 2) << pattern;
    }
}

TEST(Inflate, OutputLimit) {
    Bytes packed = Deflate(Bytes(5000, 'z'), 6), out;
    EXPECT_FALSE(Inflate(packed, nullptr, 4999));
    ASSERT_TRUE(Inflate(packed, &out, 5000));
    EXPECT_EQ(out.size(), 5000u);
}

// Replays a folder of fuzzer inputs: each must decode without fault, and to zlib's own output
// whenever zlib decodes the raw deflate data to its end. Returns the number of files.
int Replay_Folder(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return 0;
    int files = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || !strcmp(e->d_name, "README")) continue;
        std::ifstream f(dir + "/" + e->d_name, std::ios::binary);
        Bytes in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        Bytes ours;
        bool ok = Inflate(in, &ours);
        if (in.size() >= 2 && in[0] == 120) {
            z_stream z = {};
            inflateInit2(&z, -15);
            Bytes theirs(1 << 24);
            z.next_in = in.data() + 2;
            z.avail_in = (uInt)in.size() - 2;
            z.next_out = theirs.data();
            z.avail_out = (uInt)theirs.size();
            if (inflate(&z, Z_FINISH) == Z_STREAM_END) {
                theirs.resize(z.total_out);
                EXPECT_TRUE(ok) << e->d_name;
                EXPECT_TRUE(ours == theirs) << e->d_name;
            }
            inflateEnd(&z);
        }
        files++;
    }
    closedir(d);
    return files;
}

std::string Fuzz_Folder(const char *name) {
    std::string dir = __FILE__;
    return dir.substr(0, dir.rfind("/unit/")) + "/fuzz/" + name;
}

// Every input that once made the fuzz target fail, and the fuzzer's minimised corpus (inputs
// that between them reach every branch the fuzzer found).
TEST(Inflate, FuzzRegressionsAndCorpus) {
    Replay_Folder(Fuzz_Folder("regressions"));
    EXPECT_GT(Replay_Folder(Fuzz_Folder("corpus")), 100);
}

}  // namespace
