// Scanner tests that need the value fields themselves: day numbers, nanoseconds, money
// amounts, tuple bytes, binary bytes, word and path types, the header, and texts built to
// break a scanner (deep nesting, huge literals, random bytes).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "text/scan.h"

namespace {

// Mem_Init runs before every test, but the root context, which also becomes the current context,
// is made only while Root_Context is still null, so every later test reuses the one made first.
struct Scan_Test : ::testing::Test {
    void SetUp() override {
        Mem_Init();
        if (!Root_Context) Root_Context = Current_Context = Make_Context(nullptr);
    }
};

// Scan_All scans the whole text with Scan_Source and expects a block at index 0. It returns that
// block's series even when those expectations fail, so callers read its cells directly.
Series *Scan_All(const std::string &text) {
    Value block;
    Scan_Source(&block, text.data(), text.size());
    EXPECT_EQ(block.type, TYPE_BLOCK);
    EXPECT_EQ(block.index, 0);
    return block.series;
}

// The only value of a text (fails the test when there is not exactly one).
Value One(const std::string &text) {
    Series *s = Scan_All(text);
    EXPECT_EQ(s->length, 1) << "text: " << text;
    Value v;
    // When the text scans to nothing, the result is set unset rather than read from an empty
    // series, so the caller's type check fails cleanly.
    if (s->length >= 1) v = *Cell_At(s, 0);
    else Set_Unset(&v);
    return v;
}
Date_Parts Parts(const Value &v) { return Date_Of(&v); }
const char *Name(const Value &v) { return Word_Name(&v); }

// Text_Of copies from the value's index to the end of the series, so embedded NUL bytes are kept.
// The tests use it for strings, issues, files, urls and tags alike.
std::string Text_Of(const Value &v) {
    return std::string((const char *)Bytes_At(v.series, v.index), (size_t)(v.series->length - v.index));
}

// Type codes of a series in order, compared as whole vectors so a mismatch prints the full
// sequence.
std::vector<int> Types_Of(Series *s) {
    std::vector<int> types;
    for (int32_t i = 0; i < s->length; i++) types.push_back(Cell_At(s, i)->type);
    return types;
}

// --- every lexical form gives its datatype -----------------------------------

TEST_F(Scan_Test, EachFormGivesItsType) {
    // One sample per lexical form, each of which must scan to exactly one value. The bare "}"
    // gives a none, a lone "#" an issue and a lone "%" a file, while the operator spellings "+",
    // "<", "$", "/" and "//" are all words.
    struct Case { const char *text; int type; } cases[] = {
        {"123", TYPE_INTEGER}, {"-7", TYPE_INTEGER}, {"1.5", TYPE_DECIMAL}, {".5", TYPE_DECIMAL},
        {"-.5", TYPE_DECIMAL}, {"1e3", TYPE_DECIMAL}, {"$1.50", TYPE_MONEY}, {"1:30", TYPE_TIME},
        {"1-Jan-2000", TYPE_DATE}, {"2000-01-02", TYPE_DATE}, {"1.2.3", TYPE_TUPLE},
        {"10x20", TYPE_PAIR}, {"\"s\"", TYPE_STRING}, {"{s}", TYPE_STRING}, {"#\"a\"", TYPE_CHAR},
        {"#{00}", TYPE_BINARY}, {"64#{AA==}", TYPE_BINARY}, {"#[none]", TYPE_NONE},
        {"#[true]", TYPE_LOGIC}, {"#abc", TYPE_ISSUE}, {"#FF0000", TYPE_TUPLE}, {"[a]", TYPE_BLOCK},
        {"(a)", TYPE_PAREN}, {"%file.txt", TYPE_FILE}, {"http://x.org/a", TYPE_URL},
        {"me@here.org", TYPE_EMAIL}, {"<b>", TYPE_TAG}, {"abc", TYPE_WORD}, {"abc:", TYPE_SET_WORD},
        {":abc", TYPE_GET_WORD}, {"'abc", TYPE_LIT_WORD}, {"/abc", TYPE_REFINEMENT},
        {"a/b", TYPE_PATH}, {"a/b:", TYPE_SET_PATH}, {":a/b", TYPE_GET_PATH}, {"'a/b", TYPE_LIT_PATH},
        {"}", TYPE_NONE}, {"+", TYPE_WORD}, {"<", TYPE_WORD}, {"<=", TYPE_WORD}, {"<>", TYPE_WORD},
        {"$", TYPE_WORD}, {"/", TYPE_WORD}, {"//", TYPE_WORD}, {"#", TYPE_ISSUE}, {"%", TYPE_FILE},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        EXPECT_EQ(v.type, c.type) << "text: " << c.text << " gave " << Type_Name(&v);
    }
}

// --- numbers -------------------------------------------------------------------

TEST_F(Scan_Test, IntegersSaturateAtTheLimits) {
    // Integer literals clamp to the int64 range instead of wrapping: one past the largest gives
    // INT64_MAX, and one below the smallest gives INT64_MIN.
    EXPECT_EQ(One("9223372036854775807").integer, INT64_MAX);
    EXPECT_EQ(One("9223372036854775808").integer, INT64_MAX);
    EXPECT_EQ(One("-9223372036854775808").integer, INT64_MIN);
    EXPECT_EQ(One("-9223372036854775809").integer, INT64_MIN);
    EXPECT_EQ(One("+42").integer, 42);

    // A run of 100000 digits still saturates. With ".5" appended, the same digits become a decimal
    // that overflows to infinity.
    std::string huge(100000, '7');
    Value v = One(huge);
    EXPECT_EQ(v.type, TYPE_INTEGER);
    EXPECT_EQ(v.integer, INT64_MAX);
    v = One("-" + huge);
    EXPECT_EQ(v.integer, INT64_MIN);
    v = One(huge + ".5");
    EXPECT_EQ(v.type, TYPE_DECIMAL);
    EXPECT_TRUE(std::isinf(v.decimal));
}

TEST_F(Scan_Test, DecimalsAndWhatFollowsThem) {
    EXPECT_DOUBLE_EQ(One("1.5e3").decimal, 1500.0);
    EXPECT_DOUBLE_EQ(One("-2.5E-1").decimal, -0.25);
    EXPECT_DOUBLE_EQ(One("300.5").decimal, 300.5);
    EXPECT_DOUBLE_EQ(One("1.").decimal, 1.0);

    // a decimal never forms a pair; hex-looking text is not read as hex
    Series *s = Scan_All("1.5x2 0x1p3 1e");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_DECIMAL, TYPE_WORD, TYPE_PAIR, TYPE_WORD,
                                              TYPE_INTEGER, TYPE_WORD}));
    EXPECT_STREQ(Word_Name(Cell_At(s, 1)), "x2");
    EXPECT_EQ(Pair_Y(Cell_At(s, 2)), 1);
    EXPECT_STREQ(Word_Name(Cell_At(s, 3)), "p3");
}

TEST_F(Scan_Test, PairsRoundHalfAwayFromZero) {
    // The y part of a pair may be written as a decimal and is rounded half away from zero: 2.5
    // gives 3, -2.5 gives -3 and .4 gives 0. An upper-case X and a leading + are also accepted.
    struct Case { const char *text; int64_t x, y; } cases[] = {
        {"10x20", 10, 20}, {"0x10", 0, 10}, {"10x2.6", 10, 3}, {"10x2.5", 10, 3},
        {"-3x-2.5", -3, -3}, {"1X.4", 1, 0}, {"4x+7", 4, 7},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, TYPE_PAIR) << c.text;
        EXPECT_EQ(Pair_X(&v), c.x) << c.text;
        EXPECT_EQ(Pair_Y(&v), c.y) << c.text;
    }
}

TEST_F(Scan_Test, MoneyAmountsAreTenThousandths) {
    // Money is kept in the integer field as ten-thousandths: $1.23 gives 12300 and $1e2 (100)
    // gives 1000000. $0.00005 is half a unit and rounds up to 1, and an amount too large
    // saturates.
    EXPECT_EQ(One("$1.23").integer, 12300);
    EXPECT_EQ(One("$1.239").integer, 12390);
    EXPECT_EQ(One("$-5").integer, -50000);
    EXPECT_EQ(One("$1e2").integer, 1000000);
    EXPECT_EQ(One("$0.00005").integer, 1);  // half away from zero
    EXPECT_EQ(One("$1e300").integer, INT64_MAX);
    // A bare "$", and a "$" followed by a letter, both scan as words.
    Series *s = Scan_All("$ $x");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_WORD, TYPE_WORD}));
    EXPECT_STREQ(Word_Name(Cell_At(s, 1)), "$x");
}

TEST_F(Scan_Test, TimesCarrySignFractionAndClockSuffix) {
    // A 12 o'clock hour with AM counts as 0 (12:30AM is 1800 s), PM adds twelve hours to other
    // hours (1:00pm is 46800 s), and 12:00pm stays 43200. Fractions keep nine digits, cutting the
    // rest (.1234567899 gives 123456789). A leading minus negates both seconds and nanoseconds,
    // and "1:" is one hour.
    struct Case { const char *text; int64_t seconds; int32_t nanos; } cases[] = {
        {"1:30", 5400, 0}, {"12:30AM", 1800, 0}, {"1:00pm", 46800, 0}, {"12:00pm", 43200, 0},
        {"-1:30", -5400, 0}, {"1:02:03.25", 3723, 250000000}, {"0:0:1.1234567899", 1, 123456789},
        {"100:00", 360000, 0}, {"1:", 3600, 0}, {"-0:00:01.5", -1, -500000000},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, TYPE_TIME) << c.text;
        EXPECT_EQ(v.seconds, c.seconds) << c.text;
        EXPECT_EQ(v.nanos, c.nanos) << c.text;
    }
}

TEST_F(Scan_Test, DatesWithTimeAndZone) {
    // Day numbers count from 1970-01-01 as 0, so 2000-01-01 is 10957. Here 10:30 is 37800 seconds
    // and the zone is kept in minutes, so +2:00 gives 120.
    Value d = One("1-Jan-2000/10:30:00+2:00");
    ASSERT_EQ(d.type, TYPE_DATE);
    EXPECT_EQ(Date_Of(&d).day, 10957);
    EXPECT_EQ(Date_Of(&d).secs, 37800);
    EXPECT_EQ(Date_Of(&d).zone, 120);
    EXPECT_TRUE(d.flags & VALUE_HAS_TIME);

    d = One("2000-1-2");
    EXPECT_EQ(Date_Of(&d).day, 10958);
    EXPECT_FALSE(d.flags & VALUE_HAS_TIME);
    EXPECT_EQ(Date_Of(&d).secs, 0);

    // The ISO form with T and Z: 12:00:30 gives 43230 seconds and Z gives zone 0.
    d = One("1970-01-01T12:00:30.5Z");
    EXPECT_EQ(Date_Of(&d).day, 0);
    EXPECT_EQ(Date_Of(&d).secs, 43230);
    EXPECT_EQ(Date_Of(&d).nanos, 500000000);
    EXPECT_EQ(Date_Of(&d).zone, 0);

    // Slash-separated day/month/year also works: 31-Dec-1969 is day -1 and -5:30 gives a zone of
    // -330 minutes.
    d = One("31/dec/1969/0:00-5:30");
    EXPECT_EQ(Date_Of(&d).day, -1);
    EXPECT_EQ(Date_Of(&d).zone, -330);

    d = One("1-Jan-2000+2:00");  // a zone without a time of day is kept, but no time is set
    EXPECT_EQ(Date_Of(&d).zone, 120);
    EXPECT_FALSE(d.flags & VALUE_HAS_TIME);

    EXPECT_EQ(Parts(One("1-FEB-1970")).day, 31);
    // Out-of-range parts roll over instead of failing. Month 13 of 2000 lands on January 2001, and
    // day 40 of January is 40 - 31 = 9 February.
    EXPECT_EQ(Parts(One("2000-13-1")).day, Parts(One("1-Jan-2001")).day);  // months count on
    EXPECT_EQ(Parts(One("40-Jan-2000")).day, Parts(One("9-Feb-2000")).day);
}

TEST_F(Scan_Test, DateLikeTextThatIsNotADate) {
    // only three letters of the month are read
    Series *s = Scan_All("1-January-2000");
    ASSERT_GE(s->length, 2);
    EXPECT_EQ(Cell_At(s, 0)->type, TYPE_DATE);
    EXPECT_EQ(Date_Of(Cell_At(s, 0)).day, Days_From_Civil(0, 1, 1));
    EXPECT_EQ(Cell_At(s, 1)->type, TYPE_WORD);

    // Without a month, "1-2" is not a date: it gives integer 1 followed by integer -2.
    s = Scan_All("1-2");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_INTEGER, TYPE_INTEGER}));
    EXPECT_EQ(Cell_At(s, 1)->integer, -2);

    // "-foo" becomes one word and "2000-1/" splits into 2000, -1 and a bare "/" word. "5/x" does
    // not form a path: it gives integer 5 and then a refinement.
    s = Scan_All("1-foo 2000-1/ 5/x");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_INTEGER, TYPE_WORD, TYPE_INTEGER, TYPE_INTEGER,
                                              TYPE_WORD, TYPE_INTEGER, TYPE_REFINEMENT}));
    EXPECT_STREQ(Word_Name(Cell_At(s, 1)), "-foo");

    // a "/" or "T" without a digit after it is not a time of day
    s = Scan_All("1-Jan-2000/x");
    EXPECT_EQ(Cell_At(s, 0)->type, TYPE_DATE);
    EXPECT_FALSE(Cell_At(s, 0)->flags & VALUE_HAS_TIME);
    // The "/x" left after the date scans on its own as a refinement.
    EXPECT_EQ(Cell_At(s, 1)->type, TYPE_REFINEMENT);
}

// --- tuples and colour issues ---------------------------------------------------

TEST_F(Scan_Test, TupleBytesAndLength) {
    // The test reads four bytes even from shorter tuples: a three-part tuple holds 255 in its
    // fourth byte, and "1.2." holds 0 and 255 after its two parts. Parts clamp to 0..255 (300
    // gives 255, -5 gives 0), and more than ten parts are cut to ten. #RRGGBB gives three bytes,
    // e.g. #123456 is 18.52.86.
    struct Case { const char *text; int len; std::vector<int> bytes; } cases[] = {
        {"1.2.3", 3, {1, 2, 3, 255}},
        {"1.2.3.4", 4, {1, 2, 3, 4}},
        {"1.300.-5", 3, {1, 255, 0, 255}},
        {"1.2.3.4.5.6.7.8.9.10.11", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"1.2.3.4.5.6.7.8.9.10.11.12", 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"#FF8000", 3, {255, 128, 0, 255}},
        {"#123456", 3, {18, 52, 86, 255}},
        {"1.2.", 2, {1, 2, 0, 255}},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, TYPE_TUPLE) << c.text;
        EXPECT_EQ(v.tuple_len, c.len) << c.text;
        for (size_t i = 0; i < c.bytes.size(); i++) EXPECT_EQ(Tuple_Bytes(&v)[i], c.bytes[i]) << c.text << " byte " << i;
    }
    // A "#" followed by anything other than six hex digits stays an issue, and its text excludes
    // the "#".
    Value issue = One("#FF00");
    EXPECT_EQ(issue.type, TYPE_ISSUE);
    EXPECT_EQ(Text_Of(issue), "FF00");
    EXPECT_EQ(One("#GGGGGG").type, TYPE_ISSUE);
}

TEST_F(Scan_Test, LongIssuesAndFilesAreCut) {
    // Of 70 issue characters, the first 60 form the issue and the other 10 follow as a word.
    std::string long_issue = "#" + std::string(70, 'k');
    Series *s = Scan_All(long_issue);
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_ISSUE, TYPE_WORD}));
    EXPECT_EQ(Text_Of(*Cell_At(s, 0)).size(), 60u);
    EXPECT_EQ(strlen(Word_Name(Cell_At(s, 1))), 10u);

    // An unquoted file name keeps 510 characters, and the remaining 5 become a word.
    s = Scan_All("%" + std::string(515, 'f'));
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_FILE, TYPE_WORD}));
    EXPECT_EQ(Text_Of(*Cell_At(s, 0)).size(), 510u);

    // a quoted name holds blanks and escapes, and is not cut
    s = Scan_All("%\"a b^@c\" %dir/x.txt %\"" + std::string(600, 'q') + "\"");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_FILE, TYPE_FILE, TYPE_FILE}));
    // Inside a quoted file name, the escape ^@ gives a NUL byte, which Text_Of keeps.
    EXPECT_EQ(Text_Of(*Cell_At(s, 0)), std::string("a b\0c", 5));
    EXPECT_EQ(Text_Of(*Cell_At(s, 1)), "dir/x.txt");
    EXPECT_EQ(Text_Of(*Cell_At(s, 2)).size(), 600u);
}

// --- strings, escapes, characters, binaries --------------------------------------

TEST_F(Scan_Test, StringContentsWithEscapes) {
    // A string with no closing quote takes the rest of the text. In ^(1234) only the low byte 0x34
    // is kept, while an unknown name, empty parens or too many digits are kept as literal text.
    // ^A..^Z, ^@, ^[ and ^_ give control codes, lower-case letters match upper-case, and ^~ gives
    // 0x7f. ^- gives a tab, ^/ a newline, and a caret before any other character gives that
    // character. Braces nest unless escaped, and a caret at the very end gives a NUL.
    struct Case { const char *text; std::string bytes; } cases[] = {
        {"\"abc\"", "abc"},
        {"\"abc", "abc"},
        {"\"a^(tab)b\"", "a\tb"},
        {"\"^(41)^(TAB)^(line)^(null)x\"", std::string("A\t\n\0x", 5)},
        {"\"^(1234)\"", "\x34"},
        {"\"^(nope)\"", "(nope)"},
        {"\"^()\"", "()"},
        {"\"^(123456789012345)\"", "(123456789012345)"},
        {"\"^A^Z^[^@^_\"", std::string("\x01\x1a\x1b\0\x1f", 5)},
        {"\"^a^z^~^^^\"^-^/\"", "\x01\x1a\x7f^\"\t\n"},
        {"\"^!^1\"", "!1"},
        {"\"line\nbreak\"", "line\nbreak"},
        {"{a{b}c}", "a{b}c"},
        {"{a^}b}", "a}b"},
        {"{a^{b}", "a{b"},
        {"{open {never closed", "open {never closed"},
        {"{say \"hi\"}", "say \"hi\""},
        {"\"end^", std::string("end\0", 4)},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, TYPE_STRING) << c.text;
        EXPECT_EQ(Text_Of(v), c.bytes) << c.text;
    }
}

TEST_F(Scan_Test, CharacterLiterals) {
    // An empty or unclosed character literal gives code 0, and an unclosed one with a character
    // still gives that character.
    struct Case { const char *text; int code; } cases[] = {
        {"#\"a\"", 'a'}, {"#\"^/\"", 10}, {"#\"^(tab)\"", 9}, {"#\"\"", 0},
        {"#\"", 0}, {"#\"^\"\"", '"'}, {"#\"^(41)\"", 'A'}, {"#\"z", 'z'},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, TYPE_CHAR) << c.text;
        EXPECT_EQ(v.chr, c.code) << c.text;
    }
}

TEST_F(Scan_Test, BinaryBytes) {
    // A single hex digit left before a blank, a newline or a non-hex character such as "z" becomes
    // its own byte, so "01 2\n3z45" gives 01 02 03 45. An unclosed brace reads to the end of the
    // text. Base-64 data may sit in braces, in quotes or in a bare token, and newlines inside it
    // are skipped.
    struct Case { const char *text; std::vector<uint8_t> bytes; } cases[] = {
        {"#{0aFF}", {0x0a, 0xff}},
        {"#{a}", {0x0a}},
        {"#{01 2\n3z45}", {0x01, 0x02, 0x03, 0x45}},
        {"#{}", {}},
        {"#{ABCD", {0xab, 0xcd}},
        {"64#{AQID}", {1, 2, 3}},
        {"64#\"SGk=\"", {'H', 'i'}},
        {"64#{/+/+\n}", {0xff, 0xef, 0xfe}},
        {"64#TWFu", {'M', 'a', 'n'}},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, TYPE_BINARY) << c.text;
        std::vector<uint8_t> got(Bytes_At(v.series, 0), Bytes_At(v.series, v.series->length));
        EXPECT_EQ(got, c.bytes) << c.text;
    }
    // other bases are not binaries: an integer, then a base-16 binary
    Series *s = Scan_All("2#{0101} 16#{FF}");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_INTEGER, TYPE_BINARY, TYPE_INTEGER, TYPE_BINARY}));
    EXPECT_EQ(Cell_At(s, 1)->series->length, 2);
}

// --- words and paths ---------------------------------------------------------

TEST_F(Scan_Test, WordTypesAndNames) {
    // A trailing colon wins over a leading quote or colon ("'a:" and ":a:" are set-words). Lone
    // "'" and ":" are plain words, "::" is a set-word named ":", and "/1" is a word rather than a
    // refinement. Bytes above 127 may appear in names.
    struct Case { const char *text; int type; const char *name; } cases[] = {
        {"abc", TYPE_WORD, "abc"}, {"a:", TYPE_SET_WORD, "a"}, {":a", TYPE_GET_WORD, "a"},
        {"'a", TYPE_LIT_WORD, "a"}, {"'a:", TYPE_SET_WORD, "a"}, {":a:", TYPE_SET_WORD, "a"},
        {"'", TYPE_WORD, "'"}, {":", TYPE_WORD, ":"}, {"':", TYPE_LIT_WORD, ":"},
        {":'", TYPE_GET_WORD, "'"}, {"::", TYPE_SET_WORD, ":"}, {"::a", TYPE_WORD, "::a"},
        {"/a", TYPE_REFINEMENT, "a"}, {"/_x", TYPE_REFINEMENT, "_x"}, {"/a/b", TYPE_REFINEMENT, "a/b"},
        {"/1", TYPE_WORD, "/1"}, {"//", TYPE_WORD, "//"}, {"/:", TYPE_SET_WORD, "/"},
        {"<", TYPE_WORD, "<"}, {"<=", TYPE_WORD, "<="}, {"-", TYPE_WORD, "-"}, {"+x", TYPE_WORD, "+x"},
        {"..", TYPE_WORD, ".."}, {"a#b", TYPE_WORD, "a#b"}, {"\xe9t\xe9", TYPE_WORD, "\xe9t\xe9"},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, c.type) << c.text << " gave " << Type_Name(&v);
        EXPECT_STREQ(Word_Name(&v), c.name) << c.text;
        // Scanned words carry no binding, and their symbol is the one Symbol_Of gives for the
        // stored name.
        EXPECT_EQ(v.binding, nullptr);
        EXPECT_EQ(v.sym, Symbol_Of(c.name)) << c.text;
    }
    // spellings differing in case share the symbol but keep their own spelling
    Value a = One("Print"), b = One("print");
    EXPECT_STRNE(Word_Name(&a), Word_Name(&b));
    EXPECT_EQ(a.sym, b.sym);
    // a word keeps only its first 510 characters
    EXPECT_EQ(strlen(Name(One(std::string(600, 'w')))), 510u);
}

TEST_F(Scan_Test, PathElements) {
    // A path element ":c" is a get-word and "'d" a lit-word, both stored with their bare names.
    // Integers, including -2, stay integers. "1.5" becomes a word rather than a decimal, and a
    // trailing "'" is a word too.
    Value p = One("a/b/:c/'d/1/-2/1.5/'");
    ASSERT_EQ(p.type, TYPE_PATH);
    ASSERT_EQ(Types_Of(p.series), (std::vector<int>{TYPE_WORD, TYPE_WORD, TYPE_GET_WORD, TYPE_LIT_WORD,
                                                     TYPE_INTEGER, TYPE_INTEGER, TYPE_WORD, TYPE_WORD}));
    EXPECT_STREQ(Word_Name(Cell_At(p.series, 2)), "c");
    EXPECT_STREQ(Word_Name(Cell_At(p.series, 3)), "d");
    EXPECT_EQ(Cell_At(p.series, 4)->integer, 1);
    EXPECT_EQ(Cell_At(p.series, 5)->integer, -2);
    EXPECT_STREQ(Word_Name(Cell_At(p.series, 6)), "1.5");
    EXPECT_STREQ(Word_Name(Cell_At(p.series, 7)), "'");

    // An empty segment in "a//b" is dropped, leaving 2 parts, and "a/" has one part. Unlike words,
    // "'a/b:" stays a lit-path: for paths the leading quote wins over the trailing colon.
    struct Case { const char *text; int type; size_t parts; } cases[] = {
        {":a/b", TYPE_GET_PATH, 2}, {"a/b:", TYPE_SET_PATH, 2}, {"'a/b", TYPE_LIT_PATH, 2},
        {"a//b", TYPE_PATH, 2}, {"a/", TYPE_PATH, 1}, {"'a/b:", TYPE_LIT_PATH, 2},
        {"obj/field/1:", TYPE_SET_PATH, 3},
    };
    for (auto &c : cases) {
        Value v = One(c.text);
        ASSERT_EQ(v.type, c.type) << c.text;
        EXPECT_EQ((size_t)v.series->length, c.parts) << c.text;
        EXPECT_EQ(v.index, 0);
    }
    // The last element of a set-path is a plain word "b", without the colon.
    Value sp = One("a/b:");
    EXPECT_STREQ(Word_Name(Cell_At(sp.series, 1)), "b");
}

TEST_F(Scan_Test, UrlsEmailsAndTags) {
    // Traced by index: 0-1 urls, 2 email, 3-4 integer 1 and word "@x", 5-6 tags, and 7-11 the
    // words x, <, y, <= followed by integer 1. Tag text excludes the angle brackets.
    Series *s = Scan_All("http://a.org/x?y=1 ftp://h me@x.org 1@x <b> <a href=\"x\"> x < y <= 1");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_URL, TYPE_URL, TYPE_EMAIL, TYPE_INTEGER, TYPE_WORD,
                                              TYPE_TAG, TYPE_TAG, TYPE_WORD, TYPE_WORD, TYPE_WORD,
                                              TYPE_WORD, TYPE_INTEGER}));
    EXPECT_EQ(Text_Of(*Cell_At(s, 0)), "http://a.org/x?y=1");
    EXPECT_STREQ(Word_Name(Cell_At(s, 4)), "@x");
    EXPECT_EQ(Text_Of(*Cell_At(s, 5)), "b");
    EXPECT_EQ(Text_Of(*Cell_At(s, 6)), "a href=\"x\"");
    EXPECT_STREQ(Word_Name(Cell_At(s, 8)), "<");

    // a tag may span lines; a '<' with no '>' anywhere after it is a word
    Value t = One("<a\nb>");
    EXPECT_EQ(Text_Of(t), "a\nb");
    EXPECT_EQ(One("<abc").type, TYPE_WORD);
    // a long token is never a url: it falls to the word forms and splits as a path
    EXPECT_EQ(One("http://" + std::string(600, 'x')).type, TYPE_PATH);
}

// --- lists and their ends ---------------------------------------------------

TEST_F(Scan_Test, ListsEndAtClosersAndAtTheEnd) {
    // An unclosed block ends at the end of the text, keeping both of its items.
    Series *s = Scan_All("[1 2");
    ASSERT_EQ(s->length, 1);
    EXPECT_EQ(Cell_At(s, 0)->series->length, 2);

    // A stray closer at the top level ends the scan, so the 2 after it is never read.
    s = Scan_All("1 ] 2");
    EXPECT_EQ(s->length, 1);

    // a mismatched closer ends the innermost list
    s = Scan_All("[a (b] c)");
    ASSERT_EQ(s->length, 1);
    Series *outer = Cell_At(s, 0)->series;
    // The "]" closes the paren, which holds only b. The c then joins the outer block, and the ")"
    // closes that block.
    ASSERT_EQ(Types_Of(outer), (std::vector<int>{TYPE_WORD, TYPE_PAREN, TYPE_WORD}));
    EXPECT_EQ(Cell_At(outer, 1)->series->length, 1);

    // #[unset] ends the block; the block's own closer then ends the text
    s = Scan_All("[1 #[unset] 2] 3");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_BLOCK, TYPE_INTEGER}));
    EXPECT_EQ(Cell_At(s, 0)->series->length, 1);

    // An unknown #[...] construct gives an issue with the inner text, and a lone top-level "}"
    // gives a none value.
    s = Scan_All("#[foo] #[false] }");
    ASSERT_EQ(Types_Of(s), (std::vector<int>{TYPE_ISSUE, TYPE_LOGIC, TYPE_NONE}));
    EXPECT_EQ(Text_Of(*Cell_At(s, 0)), "foo");
    EXPECT_EQ(Cell_At(s, 1)->logic, 0);

    // comments and blanks; nothing after the NUL byte is read
    static const char commented[] = "a ; note [\n\tb;x\r\nc\0d";
    // The "[" sits inside a comment, so it opens nothing, and ";x" ends word b. The CR LF counts
    // as a blank, which leaves a, b and c as the three words.
    s = Scan_All(std::string(commented, sizeof commented - 1));
    ASSERT_EQ(s->length, 3);
    EXPECT_STREQ(Word_Name(Cell_At(s, 2)), "c");
    // ... not even when the NUL sits inside a comment
    static const char nul_in_comment[] = "a ;x\0\nb";
    EXPECT_EQ(Scan_All(std::string(nul_in_comment, sizeof nul_in_comment - 1))->length, 1);
}

TEST_F(Scan_Test, ScanValueStepsOneValueAtATime) {
    // Scan_Value moves the cursor past exactly one value. The two blanks and the 7 characters of
    // "[a [b]]" put the cursor at offset 9. A stray "]" yields unset and is consumed, and at the
    // end another call yields unset without moving the cursor.
    const char *text = "  [a [b]] x ]";
    const char *end = text + strlen(text), *cur = text;
    Value v;
    Scan_Value(&v, &cur, end);
    ASSERT_EQ(v.type, TYPE_BLOCK);
    EXPECT_EQ(v.series->length, 2);
    EXPECT_EQ(cur - text, 9);
    Scan_Value(&v, &cur, end);
    EXPECT_EQ(v.type, TYPE_WORD);
    Scan_Value(&v, &cur, end);
    EXPECT_EQ(v.type, TYPE_UNSET);
    EXPECT_EQ(cur, end);  // the closer was consumed
    Scan_Value(&v, &cur, end);
    EXPECT_EQ(v.type, TYPE_UNSET);
    EXPECT_EQ(cur, end);

    // a text that is not NUL-terminated is never read past its end
    char cut[] = {'"', 'a', 'b', 'X'};
    cur = cut;
    // The end pointer sits before 'X', so the unclosed string holds only "ab".
    Scan_Value(&v, &cur, cut + 3);
    EXPECT_EQ(Text_Of(v), "ab");

    // Scan_Escape returns the escape's code and leaves the pointer on the next character.
    // Skip_Blank passes over both blanks and comments. "/" is not a delimiter because it joins
    // path elements.
    const char *e = "^(tab)x";
    EXPECT_EQ(Scan_Escape(&e, e + 7), 9);
    EXPECT_EQ(*e, 'x');
    const char *blank = " ;c\n x";
    EXPECT_EQ(*Skip_Blank(blank, blank + 6), 'x');
    EXPECT_TRUE(Is_Delimiter('}'));
    EXPECT_TRUE(Is_Delimiter(';'));
    EXPECT_FALSE(Is_Delimiter('/'));
}

// --- whole texts and the header ---------------------------------------------

TEST_F(Scan_Test, SourceHeaderIsRemoved) {
    // The leading comment, the header word and its block are all removed from the result. The
    // header block comes back separately with its two values, title: and "T".
    Value block, header;
    const char *text = "; comment\n Tovra [title: \"T\"] print 1";
    Scan_Source(&block, text, strlen(text), &header);
    EXPECT_EQ(block.series->tail_newline, 1);
    ASSERT_EQ(Types_Of(block.series), (std::vector<int>{TYPE_WORD, TYPE_INTEGER}));
    ASSERT_EQ(header.type, TYPE_BLOCK);
    EXPECT_EQ(header.series->length, 2);

    // removed even when nobody asks for it
    text = "TOVRA [] 1";
    Scan_Source(&block, text, strlen(text));
    ASSERT_EQ(Types_Of(block.series), (std::vector<int>{TYPE_INTEGER}));

    // The header word is not recognised after another value, without a block following, or as a
    // lit-word or set-word. Setting the header to 99 first shows that each call overwrites it with
    // none.
    struct Case { const char *text; int length; } not_headers[] = {
        {"1 tovra [] x", 4}, {"tovra", 1}, {"tovra 1", 2}, {"'tovra []", 2}, {"tovra: []", 2},
    };
    for (auto &c : not_headers) {
        Set_Integer(&header, 99);
        Scan_Source(&block, c.text, strlen(c.text), &header);
        EXPECT_EQ(block.series->length, c.length) << c.text;
        EXPECT_EQ(header.type, TYPE_NONE) << c.text;
    }
    // Empty text gives an empty block whose tail_newline is still 1.
    Scan_Source(&block, "", 0, &header);
    EXPECT_EQ(block.series->length, 0);
    EXPECT_EQ(block.series->tail_newline, 1);
}

// --- texts built to break a scanner ---------------------------------------------

TEST_F(Scan_Test, DeepNestingUsesNoMachineStack) {
    // 100000 openers are closed by alternating ] and ). Every level still comes back as a block,
    // since a mismatched closer ends the innermost list, and the level count checks that none is
    // lost or merged. " tail" must remain the second top-level value.
    const int depth = 100000;
    std::string text(depth, '[');
    text += "x";
    for (int i = 0; i < depth; i++) text += (i % 2 ? ']' : ')');  // closers of either kind
    text += " tail";
    Series *s = Scan_All(text);
    ASSERT_EQ(s->length, 2);
    Value v = *Cell_At(s, 0);
    int levels = 0;
    while (v.type == TYPE_BLOCK && v.series->length == 1) {
        v = *Cell_At(v.series, 0);
        levels++;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(v.type, TYPE_WORD);

    // unclosed parens all end at the end of the text
    s = Scan_All(std::string(depth, '('));
    ASSERT_EQ(s->length, 1);
    EXPECT_EQ(Cell_At(s, 0)->type, TYPE_PAREN);
}

TEST_F(Scan_Test, HugeStringLiteral) {
    // The "^/" escape becomes one newline and the inner "{}" nests, so the length is the letters
    // plus 3. The substring around the middle shows the last a, the newline, both braces and the
    // first b.
    const size_t size = 50u * 1024 * 1024;
    std::string text;
    text.reserve(size + 16);
    text += '{';
    text.append(size / 2, 'a');
    text += "^/{}";
    text.append(size / 2, 'b');
    text += '}';
    Value v = One(text);
    ASSERT_EQ(v.type, TYPE_STRING);
    ASSERT_EQ((size_t)v.series->length, size + 3);
    EXPECT_EQ(Text_Of(v).substr(size / 2 - 1, 5), "a\n{}b");
    // The byte just past the series length is expected to be 0, a terminator after the content.
    EXPECT_EQ(v.series->data.bytes[v.series->length], 0);
}

// Texts are copied into buffers of exactly their size, with no NUL after them, so a read
// past the end shows up under the address sanitizer.
Series *Scan_Exact(const std::string &text) {
    // The copy has exactly the text's size with nothing after it, so the scanner must stop at the
    // given length.
    std::vector<char> exact(text.begin(), text.end());
    Value block;
    Scan_Source(&block, exact.data(), exact.size());
    return block.series;
}

TEST_F(Scan_Test, EveryCutOfEveryFormEndsCleanly) {
    // Each prefix length from 0 to the full size is scanned, and no value may come back unset, so
    // every form must survive being cut anywhere. The outer "[" is never closed, so in the whole
    // text every form lands in that one block of 30 items. The text ends with an unclosed string
    // holding a lone caret.
    const std::string forms =
        "[a (b) {c{d}^}} \"e^(tab)^(41)^\" ^(zz\" #\"^(line)\" #{0aF 1} 64#{QUJD} 64#\"QQ==\" #[none] "
        "#FF8000 #x %f/g <t a=1> http://h.org/p me@h.org 1:02:03.5pm -1:30 1-Jan-2000/10:30:00+2:00 "
        "2000-1-2T3:04Z 1.2.3.4.5.6.7.8.9.10.11 1.5e-3 $1.25 10x-2.5 'a/b:c :a/'b/1 /r a: ; c\n"
        "9999999999999999999999 ^ \"^";
    for (size_t cut = 0; cut <= forms.size(); cut++) {
        Series *s = Scan_Exact(forms.substr(0, cut));
        for (int32_t i = 0; i < s->length; i++) EXPECT_NE(Cell_At(s, i)->type, TYPE_UNSET) << cut;
    }
    // the whole text, as a check that the pieces above really are the forms meant
    Series *s = Scan_Exact(forms);
    ASSERT_EQ(s->length, 1);
    Series *items = Cell_At(s, 0)->series;
    ASSERT_EQ(items->length, 30);
    const int spot[][2] = {{3, TYPE_STRING}, {7, TYPE_BINARY}, {12, TYPE_TAG}, {17, TYPE_DATE},
                           {19, TYPE_TUPLE}, {23, TYPE_LIT_PATH}, {27, TYPE_INTEGER}, {29, TYPE_STRING}};
    for (auto &k : spot) EXPECT_EQ(Cell_At(items, k[0])->type, k[1]) << "item " << k[0];
}

TEST_F(Scan_Test, RandomBytesNeverCrash) {
    // The fixed seed repeats the same 300 texts on every run, with lengths of 1 to 4000. Odd
    // rounds use raw bytes 0-255, and even rounds draw from the characters that pick scanner
    // branches. Only termination and the absence of unset values are checked.
    std::mt19937 rng(12345);
    // raw bytes, and text drawn from the characters that steer the scanner
    const std::string alphabet = "[](){}\"^#%$<>:;'/.,+-@xXeE0123456789aAzZT \n\t64";
    for (int round = 0; round < 300; round++) {
        std::string text(1 + rng() % 4000, ' ');
        for (auto &c : text)
            c = round % 2 ? (char)(rng() % 256) : alphabet[rng() % alphabet.size()];
        Series *s = Scan_Exact(text);
        for (int32_t i = 0; i < s->length; i++) EXPECT_NE(Cell_At(s, i)->type, TYPE_UNSET);
    }
}

}  // namespace
