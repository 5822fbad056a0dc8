// The digests and checksums against published vectors: MD5 (RFC 1321), SHA-1 (FIPS 180),
// HMAC-MD5 and HMAC-SHA-1 (RFC 2202), the CRC-24 register (RFC 4880 check value), padding
// edges around the 64-byte block, and feeding a digest in pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "natives/types/checksum.h"
#include "natives/types/md5_sha1.h"

namespace {

// Prints n bytes as lowercase hex, high nibble first, two characters per byte, so a byte 0xA5
// gives "a5"; an n of zero gives an empty string.
std::string Hex(const uint8_t *bytes, int n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; i++) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Views the string's own bytes as unsigned without copying, so the pointer is good only while that
// string lives unchanged.
const uint8_t *U(const std::string &s) { return (const uint8_t *)s.data(); }

// The buffer is sized for the largest digest, but only Digest_Size(kind) bytes are printed, so the
// unused tail of out is never read.
std::string Digest_Hex(Digest_Kind kind, const std::string &data) {
    uint8_t out[DIGEST_MAX_SIZE];
    Digest_Bytes(kind, U(data), data.size(), out);
    return Hex(out, Digest_Size(kind));
}

// Same pattern as Digest_Hex, with the key and message passed as separate byte ranges.
std::string Hmac_Hex(Digest_Kind kind, const std::string &key, const std::string &data) {
    uint8_t out[DIGEST_MAX_SIZE];
    Hmac_Bytes(kind, U(key), key.size(), U(data), data.size(), out);
    return Hex(out, Digest_Size(kind));
}

TEST(Digest, Md5TestSuiteOfRfc1321) {
    const char *cases[][2] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The message streams the input, so a failure names the string that broke.
    for (auto &c : cases) EXPECT_EQ(Digest_Hex(DIGEST_MD5, c[0]), c[1]) << '"' << c[0] << '"';
}

// Runs a check with the SHA instructions when the processor has them, then with the portable rounds.
template <typename F>
void For_Each_Sha1_Path(F check) {
    // The flag is process-wide state seen by every later test, so its value is saved here and put
    // back at the end; an ASSERT failing inside check returns only from check, so the restore
    // still runs.
    bool hardware = Digest_Hardware_Sha1;
    // On a processor without the instructions this pass is skipped and only the portable rounds
    // are checked, so a pass there covers one path.
    if (hardware) {
        SCOPED_TRACE("SHA instructions");
        check();
    }
    // With the flag false the same Digest_* calls run the portable rounds for the second pass.
    Digest_Hardware_Sha1 = false;
    {
        SCOPED_TRACE("portable rounds");
        check();
    }
    Digest_Hardware_Sha1 = hardware;
}

TEST(Digest, Sha1VectorsOfFips180) {
    For_Each_Sha1_Path([] {
    EXPECT_EQ(Digest_Hex(DIGEST_SHA1, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest_Hex(DIGEST_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // A million bytes runs through many whole blocks before the final padding.
    EXPECT_EQ(Digest_Hex(DIGEST_SHA1, std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Empty input digests only the padding block.
    EXPECT_EQ(Digest_Hex(DIGEST_SHA1, ""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    });
}

// Lengths where the padding and the 8-byte length field fall on either side of a block end.
TEST(Digest, PaddingAtBlockEdges) {
    // With one padding byte and the 8-byte length, 55 is the longest input that fits one 64-byte
    // block (55+1+8=64) and 56 spills into a second; 63 and 64 end at the block edge; 119 and 120
    // repeat the split one block later (119+1+8=128).
    struct { size_t n; const char *md5, *sha1; } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {56, "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {63, "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {64, "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {119, "8a7bd0732ed6a28ce75f6dabc90e1613", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {120, "5f61c0ccad4cac44c75ff505e1f1e537", "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Digest_Hex(DIGEST_MD5, std::string(c.n, 'a')), c.md5) << c.n;
        // The lambda runs at once inside For_Each_Sha1_Path, so capturing c by reference is
        // enough.
        For_Each_Sha1_Path([&c] { EXPECT_EQ(Digest_Hex(DIGEST_SHA1, std::string(c.n, 'a')), c.sha1) << c.n; });
    }
}

TEST(Digest, PiecesGiveTheOneShotDigest) {
    std::string data;
    // i*37 alone repeats every 256 bytes; adding i/256 shifts each later run of 256, so the pieces
    // below never see the same bytes twice.
    for (int i = 0; i < 1000; i++) data += (char)(i * 37 + 11 + i / 256);
    // Pins this data's SHA-1 on both paths before the split loop uses Digest_Hex as its reference.
    For_Each_Sha1_Path([&data] { EXPECT_EQ(Digest_Hex(DIGEST_SHA1, data), "99b8f57679d91265eef14699f661796aceed6fb1"); });
    for (Digest_Kind kind : {DIGEST_MD5, DIGEST_SHA1}) {
        std::string whole = Digest_Hex(kind, data);
        // a steps by 7 and b by 29 from a, so some splits leave the first, middle or last piece
        // empty and others cut inside or across 64-byte blocks; a=0, b=0 feeds all the data in the
        // third call.
        for (size_t a = 0; a <= data.size(); a += 7) {
            for (size_t b = a; b <= data.size(); b += 29) {
                Digest_State st;
                Digest_Init(&st, kind);
                Digest_Update(&st, U(data), a);
                Digest_Update(&st, U(data) + a, b - a);
                Digest_Update(&st, U(data) + b, data.size() - b);
                uint8_t out[DIGEST_MAX_SIZE];
                Digest_Final(&st, out);
                // ASSERT stops at the first mismatch rather than reporting thousands of them.
                ASSERT_EQ(Hex(out, Digest_Size(kind)), whole) << a << " " << b;
            }
        }
    }
}

struct Hmac_Case {
    std::string key, data;
    const char *expected;
};

TEST(Digest, HmacMd5OfRfc2202) {
    std::string k25;
    // The key is the 25 bytes 1 through 25.
    for (int i = 1; i <= 25; i++) k25 += (char)i;
    Hmac_Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {k25, std::string(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    int n = 1;
    // n counts from 1, so the reported case number matches the position in the list.
    for (auto &c : cases) EXPECT_EQ(Hmac_Hex(DIGEST_MD5, c.key, c.data), c.expected) << "case " << n++;
}

TEST(Digest, HmacSha1OfRfc2202) {
    std::string k25;
    for (int i = 1; i <= 25; i++) k25 += (char)i;
    Hmac_Case cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {k25, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    For_Each_Sha1_Path([&cases] {
        int n = 1;
        for (auto &c : cases) EXPECT_EQ(Hmac_Hex(DIGEST_SHA1, c.key, c.data), c.expected) << "case " << n++;
    });
}

// With the OpenPGP initial register the table gives that CRC's published check value;
// checksum only swaps the initial register for length plus first byte.
TEST(Crc24, TableMatchesTheOpenPgpCheckValue) {
    std::string check = "123456789";
    // 0xB704CE is the OpenPGP initial register named above; the table must turn it into the check
    // value for this string.
    EXPECT_EQ(CRC24_Update(0xB704CE, U(check), check.size()), 0x21CF02u);
    // The seed is length plus first byte: 9 + '1' (49) = 58.
    EXPECT_EQ(CRC24_Checksum(U(check), check.size()), (int64_t)CRC24_Update(9 + '1', U(check), check.size()));
    // For "a" the seed is 1 + 'a' (97) = 98.
    EXPECT_EQ(CRC24_Checksum(U(std::string("a")), 1), (int64_t)CRC24_Update(98, U(std::string("a")), 1));
    // Empty input with a null pointer gives 0.
    EXPECT_EQ(CRC24_Checksum(nullptr, 0), 0);
}

TEST(Crc24, InitialRegisterWrapsAt24Bits) {
    // a length past 2^24 folds back into the register
    std::vector<uint8_t> big((1 << 24) + 3, 0);
    big[0] = 1;
    EXPECT_EQ(CRC24_Checksum(big.data(), big.size()), (int64_t)CRC24_Update(4, big.data(), big.size()));
}

TEST(TcpSum, OddByteCountsAsPlainValueAndCarriesFold) {
    const uint8_t two[] = {0, 1};
    // {0,1} is one 16-bit word 0x0001, whose 16-bit complement is 0xFFFE = 65534; with no bytes
    // the sum is 0 and the complement 65535.
    EXPECT_EQ(TCP_Checksum(two, 2), 65534);
    EXPECT_EQ(TCP_Checksum(nullptr, 0), 65535);
    const uint8_t one[] = {200};
    // A lone trailing byte counts as its plain value 200, not as a high byte, so the result is
    // 65535 - 200.
    EXPECT_EQ(TCP_Checksum(one, 1), 65535 - 200);
    // FFFF + FFFF + 0002 = 0x20000 folds to 2, complemented to FFFD
    const uint8_t carry[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02};
    EXPECT_EQ(TCP_Checksum(carry, 6), 0xFFFD);
    // the sample header of RFC 1071's worked example: 0001 f203 f4f5 f6f7 sums to ddf2 after folding
    const uint8_t rfc1071[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The folded sum ddf2 is complemented and kept to 16 bits, as the function returns it.
    EXPECT_EQ(TCP_Checksum(rfc1071, 8), (~0xddf2) & 0xFFFF);
}

TEST(Hash, FoldsCaseAndLatinLettersBeforeHashing) {
    // The two strings differ only in letter case, both the ASCII letters and the high-byte Latin
    // letters, so folding must make their hashes equal.
    std::string lower = "hello world, \xe0\xe9\xfe \x9a\x9d\x9e\xff";
    std::string upper = "HELLO WORLD, \xc0\xc9\xde \x8a\x8d\x8e\x9f";
    EXPECT_EQ(Lookup2_Folded(U(lower), lower.size()), Lookup2_Folded(U(upper), upper.size()));
    // 247 (division sign) is not a letter and keeps its code
    std::string div = "\xf7", mul = "\xd7";
    // 0xF7 and 0xD7 differ by 0x20 like a case pair, yet neither is a letter, so they must not
    // fold together.
    EXPECT_NE(Lookup2_Folded(U(div), 1), Lookup2_Folded(U(mul), 1));
    // For each size tried, 1, 0 and -7, Hash_Checksum returns 0.
    EXPECT_EQ(Hash_Checksum(U(lower), lower.size(), 1), 0);
    EXPECT_EQ(Hash_Checksum(U(lower), lower.size(), 0), 0);
    EXPECT_EQ(Hash_Checksum(U(lower), lower.size(), -7), 0);
}

// Every tail length 0..11 after zero, one and two whole 12-byte blocks, against an independent
// reference written from the description (tail bytes taken from the last one backwards).
TEST(Hash, EveryTailLength) {
    // One reference value per length 0 through 24, indexed by length.
    const uint32_t expected[25] = {
        2912551993u, 1616265965u, 3353067755u, 519790423u,  883762892u,  689887110u,  2824722824u,
        4285617946u, 105420557u,  2241148643u, 2504292093u, 277805971u,  765054167u,  3570750797u,
        3877030727u, 3699138057u, 3780339565u, 327173713u,  2382026408u, 3558445846u, 1477424588u,
        2480875023u, 3254759108u, 4150804652u, 2649461038u};
    uint8_t data[24];
    // Bytes run 3, 10, 17, ...; lengths 0..24 give every tail 0..11 after zero and one whole
    // 12-byte block, plus 24 as exactly two blocks; 13, for example, is one block and one tail
    // byte.
    for (int i = 0; i < 24; i++) data[i] = (uint8_t)(i * 7 + 3);
    for (int n = 0; n <= 24; n++) EXPECT_EQ(Lookup2_Folded(data, n), expected[n]) << "length " << n;
}

}  // namespace
