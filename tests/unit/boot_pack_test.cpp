// The packed form of the boot scripts: a scan packed and unpacked gives back the same values
// (every kind the scanner makes), words unpack to the symbols a scan gives, the packer's check
// sees a difference, and damaged data is refused rather than loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "host/boot_pack.h"
#include "text/mold.h"
#include "text/scan.h"

namespace {

struct Boot_Pack_Test : ::testing::Test {
    void SetUp() override {
        Mem_Init();
        if (!Root_Context) Root_Context = Current_Context = Make_Context(nullptr);
    }
};

Value Scan(const std::string &text) {
    Value block;
    Scan_Source(&block, text.data(), text.size());
    return block;
}

std::string Molded(const Value *v) {
    Series *out = Make_Series(KIND_TEXT, 64);
    Mold_Value(out, v, true);
    return std::string((const char *)out->data.bytes, (size_t)out->length);
}

std::string Packed(const Value *block) {
    std::string packed;
    EXPECT_TRUE(Pack_Block(block, &packed));
    return packed;
}

const char *const Every_Kind =
    "TOVRA [title: \"t\"]\n"
    "word set-word: :get-word 'lit-word /refinement + - ** <> a/b/c a/b: :a/b 'a/b\n"
    "1 -2 3.5 1e10 $12.34 -$0.01 #\"a\" #\"^/\" 1.2.3 1.2.3.4.5.6 10x-20 12:30 1:02:03.5\n"
    "1-Jan-2000 31-Dec-1999/23:59:59+5:30 \"text\" {braced\nstring} \"^(00)nul\" #{DEADBEEF} 2#{01000001}\n"
    "%file.txt %\"with space\" http://example.com/x?y=1 user@example.com #issue <tag attr=\"v\">\n"
    "[nested [deeper (paren 1) []]\n] () none true #[none]\n"
    "unpack-only-name-7f3a Unpack-Only-Name-7F3A\n";

TEST_F(Boot_Pack_Test, RoundTripGivesTheScannedValues) {
    Value scanned = Scan(Every_Kind);
    std::string packed = Packed(&scanned);
    Value again;
    ASSERT_TRUE(Unpack_Block(&again, (const uint8_t *)packed.data(), packed.size()));
    EXPECT_TRUE(Same_Scanned(&scanned, &again));
    EXPECT_EQ(Molded(&scanned), Molded(&again));
    EXPECT_NE(scanned.series, again.series);
    // text series stay usable as C text
    for (int32_t i = 0; i < again.series->length; i++) {
        Value *v = Cell_At(again.series, i);
        if (Is_Text_Type(v->type)) EXPECT_EQ(v->series->data.bytes[v->series->length], 0);
    }
}

// A name first met while unpacking is interned then, with the symbol its other spellings share.
TEST_F(Boot_Pack_Test, WordsUnpackToTheirSymbols) {
    std::string packed;
    {
        Value scanned = Scan("fresh-name-91c2 FRESH-NAME-91C2 other-91c2");
        packed = Packed(&scanned);
    }
    Value again;
    ASSERT_TRUE(Unpack_Block(&again, (const uint8_t *)packed.data(), packed.size()));
    Series *s = again.series;
    ASSERT_EQ(s->length, 3);
    EXPECT_STREQ(Word_Name(Cell_At(s, 0)), "fresh-name-91c2");
    EXPECT_STREQ(Word_Name(Cell_At(s, 1)), "FRESH-NAME-91C2");
    EXPECT_EQ(Cell_At(s, 0)->sym, Cell_At(s, 1)->sym);
    EXPECT_EQ(Cell_At(s, 0)->sym, Symbol_Of("Fresh-Name-91c2"));
    EXPECT_NE(Cell_At(s, 0)->sym, Cell_At(s, 2)->sym);
    EXPECT_EQ(Cell_At(s, 0)->binding, nullptr);
}

TEST_F(Boot_Pack_Test, CheckSeesADifference) {
    Value a = Scan("x [1 \"abc\" y]"), b = Scan("x [1 \"abc\" y]");
    EXPECT_TRUE(Same_Scanned(&a, &b));
    Value *inner = Cell_At(b.series, 1);
    Cell_At(inner->series, 1)->series->data.bytes[1] = 'B';
    EXPECT_FALSE(Same_Scanned(&a, &b));
    Value c = Scan("x [1 \"abc\" z]");
    EXPECT_FALSE(Same_Scanned(&a, &c));
    Value d = Scan("x [1 \"abc\" y]");
    Cell_At(d.series, 1)->series->tail_newline = 1;
    EXPECT_FALSE(Same_Scanned(&a, &d));  // the line break before the bracket
}

// Values the form cannot carry leave the script to be scanned: a bound word, a boxed pair.
TEST_F(Boot_Pack_Test, RefusesWhatItCannotCarry) {
    Value bound = Scan("a b");
    Cell_At(bound.series, 1)->binding = Root_Context;
    std::string out;
    EXPECT_FALSE(Pack_Block(&bound, &out));
    Value big = Scan("[x]");
    Set_Pair(Cell_At(Cell_At(big.series, 0)->series, 0), 5000000000LL, 1);
    ASSERT_TRUE(Cell_At(Cell_At(big.series, 0)->series, 0)->flags & VALUE_BOXED);
    EXPECT_FALSE(Pack_Block(&big, &out));
}

// Every cut of a packed text, and every single damaged byte, is refused or loads whole:
// never a crash, and a refusal leaves the output untouched.
TEST_F(Boot_Pack_Test, DamagedDataIsRefused) {
    Value scanned = Scan("a [b \"c\" 1.5 #{00FF}] :d/e");
    std::string packed = Packed(&scanned);
    for (size_t n = 0; n < packed.size(); n++) {
        Value out;
        Set_Integer(&out, 7);
        EXPECT_FALSE(Unpack_Block(&out, (const uint8_t *)packed.data(), n)) << "cut at " << n;
        EXPECT_EQ(out.type, TYPE_INTEGER);
    }
    for (size_t i = 0; i < packed.size(); i++) {
        for (int bits : {0x01, 0x80, 0xff}) {
            std::string bad = packed;
            bad[i] = (char)(bad[i] ^ bits);
            Value out;
            if (Unpack_Block(&out, (const uint8_t *)bad.data(), bad.size())) EXPECT_EQ(out.type, TYPE_BLOCK);
        }
    }
}

}  // namespace
