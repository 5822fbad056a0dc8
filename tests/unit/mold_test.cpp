// The molder's exact texts per datatype in both modes, the string and binary forms,
// objects and their layout, cycles, very deep nesting, and the text-building natives.
#include <gtest/gtest.h>
#include <gc/gc.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/calendar.h"
#include "core/context.h"
#include "core/image.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/function.h"
#include "host/natives.h"
#include "text/mold.h"
#include "text/scan.h"

namespace {

// Each test starts from Mem_Init and a context made fresh here, which serves as both the root and
// the current context. Set_Or_Add in BinaryBaseTest writes "system" into that root, so a binary
// base set by one test is not the root the next test sees.
class MoldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mem_Init();
        Root_Context = Current_Context = Make_Context(nullptr);
    }
};

// Calls Mold_To_String to get the molded (mold true) or formed (mold false) text as a new string
// value. The text is copied by the series length rather than up to a terminator, so a zero byte in
// the text would be kept.
std::string Text_Of(const Value *v, bool mold) {
    Value s;
    Mold_To_String(&s, v, mold);
    EXPECT_EQ(s.type, TYPE_STRING);
    return std::string((const char *)s.series->data.bytes, (size_t)s.series->length);
}
std::string Mold(const Value &v) { return Text_Of(&v, true); }
std::string Form(const Value &v) { return Text_Of(&v, false); }

// Builds a cell series, appends each item in order, and points the value at index 0. The same cell
// series backs blocks, parens and every path type, so only the type code differs between them.
Value Block_Of(std::initializer_list<Value> items, int type = TYPE_BLOCK) {
    Value b;
    Set_Series(&b, type, Make_Series(KIND_CELLS, 8), 0);
    for (const Value &v : items) Append_Value(b.series, &v);
    return b;
}
Value Int(int64_t n) { Value v; Set_Integer(&v, n); return v; }
Value Dec(double d) { Value v; Set_Decimal(&v, d); return v; }
Value Chr(uint8_t c) { Value v; Set_Char(&v, c); return v; }
Value Word(int type, const char *name) { Value v; Set_Word(&v, type, name); return v; }
Value Str(const std::string &s, int type = TYPE_STRING) {
    Value v;
    Set_String_Len(&v, s.data(), s.size());
    v.type = (Type_Code)type;
    return v;
}
Value Bin(std::initializer_list<uint8_t> bytes) {
    Value v;
    Set_Binary(&v, bytes.begin(), bytes.size());
    return v;
}
Value Time(int64_t seconds, int32_t nanos = 0) { Value v; Set_Time(&v, seconds, nanos); return v; }
Value Money(int64_t amount) { Value v; Set_Money(&v, amount); return v; }
// A negative secs means the date has no time of day: seconds and nanos are then forced to 0 and
// the time flag passed to Set_Date is false, but the zone is still stored. For example, Date(2000,
// 1, 1, -1, 0, 60) keeps zone 60 yet molds as "1-Jan-2000".
Value Date(int64_t y, int m, int d, int64_t secs = -1, int32_t nanos = 0, int32_t zone = 0) {
    Value v;
    Date_Parts parts{Days_From_Civil(y, m, d), secs >= 0 ? secs : 0, secs >= 0 ? nanos : 0, zone};
    Set_Date(&v, parts, secs >= 0);
    return v;
}
// Clears the cell and sets only its type, so the value carries no payload. This is how none is
// made, and how natives, images and other kinds are tested with nothing attached.
Value Of_Type(int type) { Value v; Clear_Value(&v); v.type = (Type_Code)type; return v; }
Value Object_Of(Context *c) { Value v; Set_Object(&v, c); return v; }

struct Case {
    Value value;
    std::string mold;
    const char *form;  // null: same as mold
};

// Every row is checked twice, once for mold and once for form. Rows are counted from 0 so a
// failure message can name the row.
void Check_Cases(std::initializer_list<Case> cases) {
    int row = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(Mold(c.value), c.mold) << "row " << row;
        EXPECT_EQ(Form(c.value), c.form ? std::string(c.form) : c.mold) << "row " << row;
        row++;
    }
}

// --- scalars ----------------------------------------------------------------------

TEST_F(MoldTest, NumbersLogicAndNone) {
    Value yes, no, unset;
    Set_Logic(&yes, 1);
    Set_Logic(&no, 0);
    Set_Unset(&unset);
    // Decimals mold in the shortest text that reads back exactly but form with at most 15
    // significant digits. For example, 0.1 + 0.2 molds as 0.30000000000000004 and forms as 0.3,
    // and 1/3 molds with 16 threes and forms with 15. A 15-digit whole number keeps ".0", while
    // 1e15 switches to exponent form. 9007199254740993.0 cannot be held as a double, so it is
    // stored and shown as ...992.
    Check_Cases({
        {Of_Type(TYPE_NONE), "none", nullptr},
        {unset, "unset", nullptr},
        {yes, "true", nullptr},
        {no, "false", nullptr},
        {Int(0), "0", nullptr},
        {Int(-1234567), "-1234567", nullptr},
        {Int(INT64_MAX), "9223372036854775807", nullptr},
        {Int(INT64_MIN), "-9223372036854775808", nullptr},
        {Dec(1.0), "1.0", nullptr},
        {Dec(0.1), "0.1", nullptr},
        {Dec(-2.5), "-2.5", nullptr},
        {Dec(-0.0), "-0.0", nullptr},
        {Dec(123456789012345.0), "123456789012345.0", nullptr},
        {Dec(1e15), "1e+15", nullptr},
        {Dec(1e20), "1e+20", nullptr},
        {Dec(1e300), "1e+300", nullptr},
        {Dec(1.0 / 3.0), "0.3333333333333333", "0.333333333333333"},
        {Dec(0.1 + 0.2), "0.30000000000000004", "0.3"},
        {Dec(9007199254740993.0), "9007199254740992.0", "9.00719925474099e+15"},
        {Dec(-1.7976931348623157e308), "-1.7976931348623157e+308", "-1.79769313486232e+308"},
        {Dec(-0.00012345678901234567), "-0.00012345678901234567", "-0.000123456789012346"},
        {Dec(INFINITY), "inf", nullptr},
        {Dec(-INFINITY), "-inf", nullptr},
    });
    // Only loose checks are made on NaN, so no single spelling of it is required.
    std::string nan = Mold(Dec(NAN));
    EXPECT_NE(nan.find('n'), std::string::npos);
    EXPECT_EQ(nan.find(".0"), std::string::npos);
}

TEST_F(MoldTest, CharsTuplesPairsMoney) {
    // t0 and t12 take a copy and then overwrite only tuple_len. The rows show that length 0 still
    // writes three parts and length 12 writes ten.
    Value t3, t4, t0, t12;
    Set_Tuple(&t3, 1, 2, 3, 255);
    Set_Tuple(&t4, 255, 0, 10, 200);
    t0 = t3;
    t0.tuple_len = 0;
    t12 = t4;
    t12.tuple_len = 12;
    Value pair;
    Set_Pair(&pair, -3, 40);
    // Control characters mold as a caret and a letter: 1 gives ^A, 27 gives ^[ and 127 gives ^~,
    // while 200 is written as the raw byte. Money amounts count ten-thousandths and are cut, not
    // rounded. For example, 12390 is 1.2390 and shows $1.23, and -99 shows -$0.00 with its sign
    // kept.
    Check_Cases({
        {Chr('a'), "#\"a\"", "a"},
        {Chr('"'), "#\"^\"\"", "\""},
        {Chr('^'), "#\"^^\"", "^"},
        {Chr('\n'), "#\"^/\"", "\n"},
        {Chr('\t'), "#\"^-\"", "\t"},
        {Chr(1), "#\"^A\"", "\x01"},
        {Chr(27), "#\"^[\"", "\x1b"},
        {Chr(127), "#\"^~\"", "\x7f"},
        {Chr(200), "#\"\xc8\"", "\xc8"},
        {Chr('{'), "#\"{\"", "{"},
        {t3, "1.2.3", nullptr},
        {t4, "255.0.10.200", nullptr},
        {t0, "1.2.3", nullptr},
        {t12, "255.0.10.200.0.0.0.0.0.0", nullptr},
        {pair, "-3x40", nullptr},
        {Money(12390), "$1.23", nullptr},
        {Money(-50000), "-$5.00", nullptr},
        {Money(0), "$0.00", nullptr},
        {Money(-99), "-$0.00", nullptr},
        {Money(1234567890123), "$123456789.01", nullptr},
    });
    std::string nul = Mold(Chr(0));
    EXPECT_EQ(nul, "#\"^@\"");
}

TEST_F(MoldTest, TimesAndDates) {
    // Seconds appear only when they are not zero: 5400 shows as 1:30 but 3605 as 1:00:05. Hours do
    // not wrap at 24. Time(-1, 5) sums to -0.999999995 seconds, and Time(-3600, 250000000) sums to
    // -3599.75 seconds, which is -0:59:59.75. Zones are in minutes, so 120 gives +2:00 and -330
    // gives -5:30. Years are padded to four digits.
    Check_Cases({
        {Time(5400), "1:30", nullptr},
        {Time(1, 500000000), "0:00:01.5", nullptr},
        {Time(0, 250000000), "0:00:00.25", nullptr},
        {Time(0), "0:00", nullptr},
        {Time(3605), "1:00:05", nullptr},
        {Time(-5400), "-1:30", nullptr},
        // the text is the whole duration, whatever the signs of the two fields
        {Time(-1, -5), "-0:00:01.000000005", nullptr},
        {Time(-1, 5), "-0:00:00.999999995", nullptr},
        {Time(0, -500000000), "-0:00:00.5", nullptr},
        {Time(-3600, 250000000), "-0:59:59.75", nullptr},
        {Time(100 * 3600 + 59), "100:00:59", nullptr},
        {Date(2000, 1, 1), "1-Jan-2000", nullptr},
        {Date(2000, 1, 1, 36000), "1-Jan-2000/10:00", nullptr},
        {Date(2000, 1, 1, 37800, 0, 120), "1-Jan-2000/10:30+2:00", nullptr},
        {Date(1999, 12, 31, 37805, 0, -330), "31-Dec-1999/10:30:05-5:30", nullptr},
        {Date(2024, 2, 29, 0), "29-Feb-2024/0:00", nullptr},
        {Date(2000, 7, 4, 3600 + 120, 250000000), "4-Jul-2000/1:02:00.25", nullptr},
        {Date(5, 3, 9), "9-Mar-0005", nullptr},
        {Date(1970, 1, 1), "1-Jan-1970", nullptr},
    });
    // The zone of a date without a time of day is never shown.
    Value d = Date(2000, 1, 1, -1, 0, 60);
    EXPECT_EQ(Mold(d), "1-Jan-2000");
}

TEST_F(MoldTest, DatatypesAndOpaqueValues) {
    Value integer_type, struct_type, image, no_image, bits;
    Set_Datatype(&integer_type, TYPE_INTEGER);
    Set_Datatype(&struct_type, TYPE_SET_PATH);
    Set_Image(&image, 4, 3);
    no_image = Of_Type(TYPE_IMAGE);
    // The table has 32 bytes: 0xA5 first, 0x80 last, and zeros between. That is 64 hex digits,
    // written between two line feeds.
    Series *table = Make_Series(KIND_BYTES, 32);
    for (int i = 0; i < 32; i++) Append_Byte(table, (uint8_t)(i == 0 ? 0xA5 : i == 31 ? 0x80 : 0));
    Set_Series(&bits, TYPE_BITSET, table, 0);
    // Form drops the "!" of a datatype name but otherwise matches mold for these kinds. An image
    // with no payload shows an empty spec, and a type code past TYPE_COUNT molds as "?".
    Check_Cases({
        {integer_type, "integer!", "integer"},
        {struct_type, "set-path!", "set-path"},
        {image, "make image! [4x3]", nullptr},
        {no_image, "make image! []", nullptr},
        {bits, "make bitset! #{\nA5" + std::string(60, '0') + "80\n}", nullptr},
        {Of_Type(TYPE_NATIVE), "?native", nullptr},
        {Of_Type(TYPE_OP), "?", nullptr},
        {Of_Type(TYPE_VECTOR), "?", nullptr},
        {Of_Type(TYPE_LIBRARY), "library", nullptr},
        {Of_Type(TYPE_ROUTINE), "routine", nullptr},
        {Of_Type(TYPE_FUNCTION), "?function", nullptr},
        {Of_Type(TYPE_COUNT + 3), "?", nullptr},
    });
    // A short bit table writes what it has and no closing line feed.
    Set_Series_Length(table, 2);
    // After the table is cut to two bytes, only "A500" is written, with a line feed after the
    // opening brace but none before the closing one.
    EXPECT_EQ(Mold(bits), "make bitset! #{\nA500}");
}

TEST_F(MoldTest, ErrorValues) {
    // With no error record attached, the message text is empty.
    Value empty = Of_Type(TYPE_ERROR);
    EXPECT_EQ(Mold(empty), "make error! \"\"");
    Error_Record *e = Mem_New<Error_Record>();
    e->id = "no-value";
    e->args[0] = "x";
    Value err = Of_Type(TYPE_ERROR);
    err.error = e;
    // The id and each argument are joined with single spaces, and the two modes give the same
    // text.
    EXPECT_EQ(Mold(err), "make error! \"no-value x\"");
    EXPECT_EQ(Form(err), "make error! \"no-value x\"");
    // A user error repeats its id as the first argument; a quote in a text is escaped.
    e->id = "boom";
    e->args[0] = "boom";
    e->args[1] = "say \"hi\"";
    EXPECT_EQ(Mold(err), "make error! \"boom say ^\"hi^\"\"");
}

// --- strings and other text ---------------------------------------------------------

TEST_F(MoldTest, StringsChooseQuotesOrBraces) {
    std::string fifty(50, 'x'), fifty_one(51, 'x');
    // A string of 50 characters still fits in quotes, but 51 switch to braces. Two line feeds stay
    // quoted as ^/, but three switch to braces. A double quote inside also forces braces, while
    // balanced braces stay inside quotes as they are.
    Check_Cases({
        {Str("abc"), "\"abc\"", "abc"},
        {Str(""), "\"\"", ""},
        {Str(fifty), "\"" + fifty + "\"", fifty.c_str()},
        {Str(fifty_one), "{" + fifty_one + "}", fifty_one.c_str()},
        {Str("a\"b"), "{a\"b}", "a\"b"},
        {Str("a\nb\nc"), "\"a^/b^/c\"", "a\nb\nc"},
        {Str("a\nb\nc\nd"), "{a\nb\nc\nd}", "a\nb\nc\nd"},
        {Str("tab\there^"), "\"tab^-here^^\"", "tab\there^"},
        {Str("{x}"), "\"{x}\"", "{x}"},
        {Str("\x01\x7f\xe9"), "\"^A^~\xe9\"", "\x01\x7f\xe9"},
    });
    // Braced form: carets doubled; braces marked only when they do not balance.
    EXPECT_EQ(Mold(Str("say \"{hi}\" ^ \t")), "{say \"{hi}\" ^^ \t}");
    // The unbalanced opening brace gets a caret, and the other quotes stay unmarked.
    EXPECT_EQ(Mold(Str("say \"{hi\"")), "{say \"^{hi\"}");
    EXPECT_EQ(Mold(Str(fifty + "}")), "{" + fifty + "^}}");
    // Only the text from the index counts.
    Value s = Str("\"quoted\" tail");
    s.index = 9;
    EXPECT_EQ(Mold(s), "\"tail\"");
    EXPECT_EQ(Form(s), "tail");
    // An index past the end is treated as an empty string, not an error.
    s.index = 99;
    EXPECT_EQ(Mold(s), "\"\"");
}

TEST_F(MoldTest, FilesUrlsIssuesTags) {
    Check_Cases({
        {Str("dir/a b.txt", TYPE_FILE), "%\"dir/a b.txt\"", "dir/a b.txt"},  // quoted: reads back whole
        // the scanner keeps a caret of a file as it is, so mold writes it as it is
        {Str("x^\ny", TYPE_FILE), "%\"x^^^/y\"", "x^\ny"},
        {Str("http://a.b/c?d=\"e\"", TYPE_URL), "http://a.b/c?d=\"e\"", nullptr},
        {Str("me@host.org", TYPE_EMAIL), "me@host.org", nullptr},
        // a tab ends an issue token, so the issue molds in the #[...] form, which reads it back
        {Str("123-4\t", TYPE_ISSUE), "#[123-4\t]", "123-4\t"},
        {Str("b class=\"x\"", TYPE_TAG), "<b class=\"x\">", nullptr},
        {Str("b\n", TYPE_TAG), "<b^/>", "<b\n>"},
    });
}

// --- binaries ---------------------------------------------------------------------

class BinaryBaseTest : public MoldTest {
protected:
    Value base_cell;
    // Builds system/options/binary-base inside the root context, which is where the molder reads
    // the base from in these tests. Each call makes new options and system objects around the
    // given value.
    void Set_Base(const Value &base) {
        Context *options = Make_Context(nullptr);
        Context_Append(options, "binary-base", &base);
        Context *system = Make_Context(nullptr);
        Value options_value = Object_Of(options);
        Context_Append(system, "options", &options_value);
        Value system_value = Object_Of(system);
        Set_Or_Add(Root_Context, "system", &system_value);
    }
};

TEST_F(BinaryBaseTest, BaseSixteenByDefault) {
    EXPECT_EQ(Mold(Bin({0x0A, 0x0B, 0xFF})), "#{0A0BFF}");
    EXPECT_EQ(Form(Bin({0x0A, 0x0B, 0xFF})), "#{0A0BFF}");
    EXPECT_EQ(Mold(Bin({})), "#{}");
    Value b = Bin({1, 2, 3});
    b.index = 2;
    EXPECT_EQ(Mold(b), "#{03}");
    // A base other than 2 and 64, or one of another type, means 16.
    Set_Base(Int(8));
    EXPECT_EQ(Mold(Bin({0xAB})), "#{AB}");
    Set_Base(Str("64"));
    EXPECT_EQ(Mold(Bin({0xAB})), "#{AB}");
}

TEST_F(BinaryBaseTest, BaseTwoAndSixtyFour) {
    Set_Base(Int(2));
    // Base 2 writes eight digits per byte, most significant bit first: 0x81 becomes 10000001 and
    // 0x0F becomes 00001111.
    EXPECT_EQ(Mold(Bin({0x81, 0x0F})), "2#{1000000100001111}");
    Set_Base(Int(64));
    EXPECT_EQ(Mold(Bin({'M', 'a', 'n'})), "64#{TWFu}");
    // Three bytes make four characters. Shorter tails are padded with "=": two bytes give one "="
    // and one byte gives two.
    EXPECT_EQ(Mold(Bin({'M', 'a'})), "64#{TWE=}");
    EXPECT_EQ(Mold(Bin({'M'})), "64#{TQ==}");
    EXPECT_EQ(Mold(Bin({})), "64#{}");
    // 48 bytes encode to exactly 64 characters: still one line.
    std::string b48(48, '\0');
    Value v48;
    Set_Binary(&v48, (const uint8_t *)b48.data(), b48.size());
    EXPECT_EQ(Mold(v48), "64#{" + std::string(64, 'A') + "}");
    // 96 bytes: two full lines, each ended by a line feed.
    std::string b96(96, '\0');
    Value v96;
    Set_Binary(&v96, (const uint8_t *)b96.data(), b96.size());
    EXPECT_EQ(Mold(v96), "64#{\n" + std::string(64, 'A') + "\n" + std::string(64, 'A') + "\n}");
    // 50 bytes: 68 characters, the short last line gets its line feed too.
    std::string b50(50, '\xff');
    Value v50;
    Set_Binary(&v50, (const uint8_t *)b50.data(), b50.size());
    // 50 bytes make 17 groups of four characters, 68 in all. The first 48 bytes of 0xFF give 64
    // "/" characters, and the last two bytes give "//8=".
    EXPECT_EQ(Mold(v50), "64#{\n" + std::string(64, '/') + "\n//8=\n}");
}

// --- words, paths, blocks -------------------------------------------------------------

TEST_F(MoldTest, WordsAndPaths) {
    Value a = Word(TYPE_WORD, "a"), b = Word(TYPE_GET_WORD, "b"), n = Int(2), s = Str("x");
    // A path element that is not a word or number, here a string, is written as "?". Empty paths
    // write only their marks.
    Check_Cases({
        {Word(TYPE_WORD, "Hello-World"), "Hello-World", nullptr},
        {Word(TYPE_SET_WORD, "x"), "x:", nullptr},
        {Word(TYPE_GET_WORD, "x"), ":x", nullptr},
        {Word(TYPE_LIT_WORD, "x"), "'x", nullptr},
        {Word(TYPE_REFINEMENT, "only"), "/only", nullptr},
        {Block_Of({a, b, n}, TYPE_PATH), "a/b/2", nullptr},
        {Block_Of({a, b}, TYPE_SET_PATH), "a/b:", nullptr},
        {Block_Of({a, n}, TYPE_GET_PATH), ":a/2", nullptr},
        {Block_Of({a, s}, TYPE_LIT_PATH), "'a/?", nullptr},
        {Block_Of({}, TYPE_PATH), "", nullptr},
        {Block_Of({}, TYPE_SET_PATH), ":", nullptr},
        {Block_Of({}, TYPE_GET_PATH), ":", nullptr},
        {Block_Of({}, TYPE_LIT_PATH), "'", nullptr},
    });
    // A path's index is not used.
    Value p = Block_Of({a, n}, TYPE_PATH);
    p.index = 1;
    EXPECT_EQ(Mold(p), "a/2");
}

TEST_F(MoldTest, BlocksAndParens) {
    Value inner = Block_Of({Int(2), Int(3)});
    Value paren = Block_Of({Word(TYPE_WORD, "x"), Str("s")}, TYPE_PAREN);
    Value outer = Block_Of({Int(1), inner, paren, Str("t"), Chr('c')});
    // Form writes the elements of nested blocks without their brackets, but parens keep their
    // parentheses. An empty nested block adds nothing between its two separating spaces, which
    // leaves "1  3".
    Check_Cases({
        {outer, "[1 [2 3] (x \"s\") \"t\" #\"c\"]", "1 2 3 (x s) t c"},
        {Block_Of({}), "[]", ""},
        {Block_Of({}, TYPE_PAREN), "()", "()"},
        {Block_Of({Int(1), Block_Of({}), Int(3)}), "[1 [] 3]", "1  3"},
    });
    // Elements start at the index; a line feed before the bracket only in mold.
    Value at = outer;
    at.index = 3;
    EXPECT_EQ(Mold(at), "[\"t\" #\"c\"]");
    // tail_newline is a flag on the series, so it affects every value that shares it. That is why
    // inner is checked right after it is set.
    inner.series->tail_newline = 1;
    EXPECT_EQ(Mold(inner), "[2 3\n]");
    EXPECT_EQ(Form(inner), "2 3");
    paren.series->tail_newline = 1;
    EXPECT_EQ(Mold(paren), "(x \"s\"\n)");
    EXPECT_EQ(Form(paren), "(x s)");
    Value loaded_empty = Block_Of({});
    loaded_empty.series->tail_newline = 1;
    EXPECT_EQ(Mold(loaded_empty), "[\n]");
}

// --- objects and functions ------------------------------------------------------------

TEST_F(MoldTest, ObjectLayout) {
    // The field named self is left out. Each field sits on its own line indented four spaces. A
    // word value molds as a lit-word ('x), so reading the text back yields the word rather than
    // its value. Form changes only how the field values themselves are written.
    Context *c = Make_Context(nullptr);
    Value one = Int(1), x = Word(TYPE_WORD, "x"), s = Str("hi");
    Value self_value = Object_Of(c);
    Context_Append(c, "self", &self_value);
    Context_Append(c, "a", &one);
    Context_Append(c, "b", &x);
    Context_Append(c, "c", &s);
    Value obj = Object_Of(c);
    EXPECT_EQ(Mold(obj), "make object! [\n    a: 1\n    b: 'x\n    c: \"hi\"\n]");
    EXPECT_EQ(Form(obj), "make object! [\n    a: 1\n    b: 'x\n    c: hi\n]");
    // Inside a block every element raises the depth, and nested objects indent further.
    Context *inner = Make_Context(nullptr);
    Context_Append(inner, "z", &one);
    Value inner_obj = Object_Of(inner);
    Context *outer = Make_Context(nullptr);
    Context_Append(outer, "in", &inner_obj);
    Value block = Block_Of({Object_Of(outer)});
    // The object inside the block is at depth one, so its fields are indented eight spaces, and
    // the nested object's fields twelve.
    EXPECT_EQ(Mold(block),
              "[make object! [\n        in: make object! [\n            z: 1\n        ]\n    ]]");
    Value empty = Object_Of(Make_Context(nullptr));
    EXPECT_EQ(Mold(empty), "make object! [\n]");
    // The same object twice side by side is written in full both times.
    Value twice = Block_Of({inner_obj, inner_obj});
    EXPECT_EQ(Mold(twice), "[make object! [\n        z: 1\n    ] make object! [\n        z: 1\n    ]]");
}

TEST_F(MoldTest, Functions) {
    // The record is made with Mem_New and given a spec block and a body block. Mold writes "func"
    // and then both blocks with no space between them.
    Function_Record *f = Mem_New<Function_Record>();
    f->spec = Block_Of({Word(TYPE_WORD, "a")});
    f->body = Block_Of({Word(TYPE_WORD, "a"), Word(TYPE_WORD, "+"), Int(1)});
    Value fn = Of_Type(TYPE_FUNCTION);
    fn.func = f;
    EXPECT_EQ(Mold(fn), "func [a][a + 1]");
    // Form writes the function's spec block and body in source form as well.
    f->body = Block_Of({Str("doc")});
    EXPECT_EQ(Form(fn), "func [a][\"doc\"]");
    EXPECT_EQ(Form(Block_Of({fn, Int(5)})), "func [a][\"doc\"] 5");
}

// --- cycles and depth -------------------------------------------------------------

TEST_F(MoldTest, CyclesTerminate) {
    // Appending b to its own series makes the block hold itself. The second visit is written as
    // "..." inside brackets when molded, and as a bare "..." when formed.
    Value b = Block_Of({Int(1)});
    Append_Value(b.series, &b);
    EXPECT_EQ(Mold(b), "[1 [...]]");
    EXPECT_EQ(Form(b), "1 ...");

    Value p = Block_Of({Int(1)}, TYPE_PAREN);
    Append_Value(p.series, &p);
    EXPECT_EQ(Mold(p), "(1 (...))");

    // Two blocks holding each other.
    Value x = Block_Of({Word(TYPE_WORD, "x")}), y = Block_Of({Word(TYPE_WORD, "y")});
    Append_Value(x.series, &y);
    Append_Value(y.series, &x);
    EXPECT_EQ(Mold(x), "[x [y [...]]]");

    Context *c = Make_Context(nullptr);
    Value one = Int(1);
    Context_Append(c, "a", &one);
    Value obj = Object_Of(c);
    // The object now holds itself in field "me". The repeat is written as "make object! [...]" and
    // is not expanded.
    Context_Append(c, "me", &obj);
    EXPECT_EQ(Mold(obj), "make object! [\n    a: 1\n    me: make object! [...]\n]");

    // An object reached again through a block inside it.
    Value holder = Block_Of({obj});
    Context_Append(c, "list", &holder);
    EXPECT_EQ(Mold(obj),
              "make object! [\n    a: 1\n    me: make object! [...]\n    list: [make object! [...]]\n]");
    // After a cycle the trail is empty again: a fresh molding writes everything.
    EXPECT_EQ(Mold(b), "[1 [...]]");
}

// The innermost block is [7]. Each odd level wraps its contents in a paren and each even level in
// a block, so the outermost level (i = 99999) is a paren. Molding adds 2 characters per level to
// the 3 of "[7]". Position 99999 holds the innermost wrapper's "[", which is where "[[7]])"
// starts.
TEST_F(MoldTest, DeepNestingMoldsWithoutRecursion) {
    const int levels = 100000;
    Value top = Block_Of({Int(7)});
    for (int i = 0; i < levels; i++) {
        Value outer = Block_Of({top}, i % 2 ? TYPE_PAREN : TYPE_BLOCK);
        top = outer;
    }
    std::string text = Mold(top);
    ASSERT_EQ(text.size(), (size_t)levels * 2 + 3);
    EXPECT_EQ(text.substr(0, 4), "([([");
    EXPECT_EQ(text.substr(levels - 1, 6), "[[7]])");
    EXPECT_EQ(text.back(), ')');
    std::string formed = Form(top);
    // Only the 50000 paren levels keep their two characters, giving 100000, plus one for "7". The
    // 50000 block levels and the inner [7] add nothing.
    EXPECT_EQ(formed.size(), (size_t)levels + 1);  // the parens stay, the brackets go
    EXPECT_NE(formed.find("(((7)"), std::string::npos);
    // Deeply nested objects keep their indentation.
    Value obj = Int(0);
    // Each pass wraps the previous value in a new one-field object, so the innermost "v: 0" sits
    // at depth 300, indented by 1200 spaces.
    for (int i = 0; i < 300; i++) {
        Context *c = Make_Context(nullptr);
        Context_Append(c, "v", &obj);
        obj = Object_Of(c);
    }
    std::string objects = Mold(obj);
    EXPECT_NE(objects.find("\n" + std::string(300 * 4, ' ') + "v: 0\n"), std::string::npos);
    EXPECT_EQ(objects.substr(objects.size() - 2), "\n]");
}

TEST_F(MoldTest, ScannedTextMoldsBack) {
    const int levels = 100000;
    std::string deep = std::string(levels, '[') + "x" + std::string(levels, ']');
    Value loaded;
    // The scanner returns a block of top-level values, which is one nested block here. Molding
    // that block must give back the exact source text.
    Scan_Source(&loaded, deep.data(), deep.size());
    ASSERT_EQ(loaded.series->length, 1);
    EXPECT_EQ(Mold(*Cell_At(loaded.series, 0)), deep);
    // A loaded top-level block ends with a line break.
    Scan_Source(&loaded, "1 2", 3);
    EXPECT_EQ(Mold(loaded), "[1 2\n]");
}

TEST_F(MoldTest, MoldAppendsToExistingOutput) {
    Series *out = Make_Series(KIND_TEXT, 4);
    Append_Text(out, "x=");
    Value b = Block_Of({Int(1), Str("a")});
    // Mold_Value and Form_Value append to the end of an existing series rather than replacing it.
    // The series ends in a zero byte, which lets strcmp read it directly.
    Mold_Value(out, &b, true);
    Form_Value(out, &b);
    EXPECT_STREQ((const char *)out->data.bytes, "x=[1 \"a\"]1 a");
    EXPECT_STREQ(Form_To_Text(&b), "1 a");
    EXPECT_STREQ(Mold_To_Text(&b), "[1 \"a\"]");
}

// A text big enough to move into a reservation of its own outlives the series it was made in:
// the series is dropped when the text is returned, and a collection with its clean-up may come
// before the caller has read the text.
__attribute__((noinline)) static const char *Formed_Big_Block() {
    // 300000 seven-digit numbers joined by single spaces make 300000 * 8 - 1 = 2399999 characters.
    // The function is marked noinline so that the series is reachable only from a frame that has
    // already returned by the time the caller collects.
    Series *s = Make_Series(KIND_CELLS, 300000);
    for (int i = 0; i < 300000; i++) {
        Value v = Int(1000000 + i);
        Append_Value(s, &v);
    }
    Value b;
    Set_Series(&b, TYPE_BLOCK, s, 0);
    return Form_To_Text(&b);
}

TEST_F(MoldTest, BigFormedTextOutlivesItsSeries) {
    const char *text = Formed_Big_Block();
    // The first collection finds the unreachable series and queues its clean-up.
    // GC_invoke_finalizers runs that clean-up, and the second collection reclaims whatever it
    // released. After all this the text must still read correctly.
    Mem_Scrub_Stack();
    GC_gcollect();
    GC_invoke_finalizers();
    GC_gcollect();
    ASSERT_EQ(strlen(text), (size_t)300000 * 8 - 1);
    EXPECT_EQ(std::string(text, 15), "1000000 1000001");
    EXPECT_EQ(std::string(text + strlen(text) - 7), "1299999");
}

// --- natives ----------------------------------------------------------------------

std::string Call(void (*handler)(Value *, Value *, int), std::initializer_list<Value> args) {
    // Copies up to four arguments into a cell array and passes their count to the native handler,
    // which must return a string.
    Value cells[4];
    int n = 0;
    for (const Value &a : args) cells[n++] = a;
    Value out;
    handler(&out, cells, n);
    EXPECT_EQ(out.type, TYPE_STRING);
    return std::string((const char *)out.series->data.bytes, (size_t)out.series->length);
}

TEST_F(MoldTest, MoldAndFormNatives) {
    Value yes, none = Of_Type(TYPE_NONE);
    Set_Logic(&yes, 1);
    Value b = Block_Of({Int(1), Int(2)});
    EXPECT_EQ(Call(N_mold, {b, none}), "[1 2]");
    // A true second argument (the only flag) drops the outer brackets of a block or paren. Other
    // values are molded in full. A tail line feed on the block is kept at the end.
    EXPECT_EQ(Call(N_mold, {b, yes}), "1 2");
    EXPECT_EQ(Call(N_mold, {Block_Of({Int(1)}, TYPE_PAREN), yes}), "1");
    EXPECT_EQ(Call(N_mold, {Block_Of({}), yes}), "");
    EXPECT_EQ(Call(N_mold, {Str("ab"), yes}), "\"ab\"");  // only blocks and parens lose their ends
    EXPECT_EQ(Call(N_mold, {Str("ab")}), "\"ab\"");
    b.series->tail_newline = 1;
    EXPECT_EQ(Call(N_mold, {b, yes}), "1 2\n");
    EXPECT_EQ(Call(N_form, {Block_Of({Int(1), Block_Of({Int(2), Int(3)})})}), "1 2 3");
    EXPECT_EQ(Call(N_form, {Str("x\"")}), "x\"");
}

TEST_F(MoldTest, JoinNativesFormEveryElement) {
    Value b = Block_Of({Str("a"), Int(1), Block_Of({Chr('x'), Str("y")}), Word(TYPE_WORD, "w")});
    b.index = 1;  // the index is not used
    // Join and rejoin form each element with no separator, while reform separates elements with
    // spaces. A nested block is formed as a whole, which gives "x y". Given a string instead of a
    // block, join returns an empty string.
    EXPECT_EQ(Call(N_join, {b}), "a1x yw");
    EXPECT_EQ(Call(N_rejoin, {b}), "a1x yw");
    EXPECT_EQ(Call(N_reform, {b}), "a 1 x y w");
    EXPECT_EQ(Call(N_join, {Str("abc")}), "");
    EXPECT_EQ(Call(N_rejoin, {Block_Of({})}), "");
    EXPECT_EQ(Call(N_reform, {Block_Of({Str("only")})}), "only");
}

}  // namespace
