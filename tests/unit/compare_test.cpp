// Equality and ordering: Values_Equal across datatypes and strictness, Compare_Values'
// rule order, the equality, ordering and extreme natives, and the type predicates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/function.h"
#include "host/natives.h"
#include "core/compare.h"

namespace {

// Each helper builds a Value through the matching Set_ constructor and returns it by value, so the
// case tables below can list operands inline.
Value I(int64_t n) { Value v; Set_Integer(&v, n); return v; }
Value D(double d) { Value v; Set_Decimal(&v, d); return v; }
Value C(uint8_t c) { Value v; Set_Char(&v, c); return v; }
Value P(int64_t x, int64_t y) { Value v; Set_Pair(&v, x, y); return v; }
Value M(int64_t units) { Value v; Set_Money(&v, units); return v; }
// Nanoseconds default to 0; the ordering cases give them explicitly to show they count after the
// seconds.
Value Tm(int64_t secs, int32_t nanos = 0) { Value v; Set_Time(&v, secs, nanos); return v; }
Value S(const char *text) { Value v; Set_String(&v, text); return v; }
Value W(int type, const char *name) { Value v; Set_Word(&v, type, name); return v; }
Value L(bool flag) { Value v; Set_Logic(&v, flag); return v; }
Value None() { Value v; Set_None(&v); return v; }

// Only the type code is replaced and the payload is kept, so a string's series can be viewed as a
// file or binary and an integer's payload as a datatype code.
Value Of_Type(int type, Value v) { v.type = (Type_Code)type; return v; }

// The tuple is built by hand. A tuple shorter than 4 bytes gets 255 written into byte 3, which is
// how Set_Tuple leaves a 3-byte tuple (see TupleAlphaDecidesLength). For example, T({1, 2, 3}) has
// length 3 and bytes 1, 2, 3, 255, so it differs from T({1, 2, 3, 255}) only in its length.
Value T(std::initializer_list<int> bytes) {
    Value v;
    Clear_Value(&v);
    v.type = TYPE_TUPLE;
    v.tuple_len = (uint8_t)bytes.size();
    int i = 0;
    for (int b : bytes) Tuple_Bytes(&v)[i++] = (uint8_t)b;
    if (v.tuple_len < 4) Tuple_Bytes(&v)[3] = 255;
    return v;
}

// Nanoseconds are 0 and the time flag is set. The zone cases show the zone shifts the clock to one
// instant: Dt(100, 3600, 60) equals Dt(100, 0, 0), since 3600 s less 60 zone units is 0.
Value Dt(int64_t day, int64_t secs, int32_t zone) {
    Value v;
    Set_Date(&v, Date_Parts{day, secs, 0, zone}, true);
    return v;
}

// The items are appended first and the type is changed afterwards, so a paren is built with the
// same series calls as a block.
Value Block_Of(std::initializer_list<Value> items, int type = TYPE_BLOCK) {
    Value b;
    Set_Block(&b);
    for (const Value &v : items) Append_Value(b.series, &v);
    b.type = (Type_Code)type;
    return b;
}

// Only the index moves and the series stays shared, which lets cases compare a tail with a fresh
// value or with its own head.
Value Advanced(Value v, int by) { v.index += by; return v; }

// The bitset has 32 zero bytes, giving 256 bits, one per byte value. Each char sets bit c % 8 of
// byte c / 8. For example, 'a' (97) sets bit 1 of byte 12.
Value Bitset_Of(const char *chars) {
    Series *s = Make_Series(KIND_BYTES, 32);
    for (int i = 0; i < 32; i++) Append_Byte(s, 0);
    for (const char *p = chars; *p; p++) s->data.bytes[(uint8_t)*p / 8] |= (uint8_t)(1 << (*p % 8));
    Value v;
    Set_Series(&v, TYPE_BITSET, s, 0);
    return v;
}

// The output is preset to unset, so a handler that writes nothing fails the logic type check
// instead of being read as some stale value.
bool Call_Logic(Native_Handler h, Value a, Value b) {
    Value args[2] = {a, b}, out;
    Set_Unset(&out);
    h(&out, args, 2);
    EXPECT_EQ(out.type, TYPE_LOGIC);
    return out.logic != 0;
}

// Unlike Call_Logic, the result's type is not checked, because maximum and minimum return one of
// their argument types.
Value Call_Value(Native_Handler h, Value a, Value b) {
    Value args[2] = {a, b}, out;
    Set_Unset(&out);
    h(&out, args, 2);
    return out;
}

class Compare : public testing::Test {
  protected:
    // Mem_Init runs once for the whole suite rather than before each test.
    static void SetUpTestSuite() { Mem_Init(); }
};

}  // namespace

TEST_F(Compare, Equality) {
    // These values are declared outside the table so that cases can reuse the very same series, as
    // in "bitset with itself" and the advanced string.
    Value abc = S("abc"), bc = S("bc"), blk = Block_Of({I(1), I(2)});
    Value bits = Bitset_Of("abc");
    // Each case gives the expected answer of loose and of strict equality. Strict equality differs
    // from loose where numbers of other types, or blocks holding them, are compared.
    struct { const char *what; Value a, b; bool loose, strict; } cases[] = {
        {"none none", None(), None(), true, true},
        {"1 1.0", I(1), D(1.0), true, false},
        {"1.0 1", D(1.0), I(1), true, false},
        {"1 1.5", I(1), D(1.5), false, false},
        {"NaN NaN", D(NAN), D(NAN), false, false},
        {"1 $1 differ in type", I(10000), M(10000), false, false},
        {"$1 $1", M(10000), M(10000), true, true},
        {"string case matters", S("abc"), S("ABC"), false, false},
        {"char case matters", C('a'), C('A'), false, false},
        {"word case ignored", W(TYPE_WORD, "abc"), W(TYPE_WORD, "ABC"), true, true},
        {"word vs set-word", W(TYPE_WORD, "abc"), W(TYPE_SET_WORD, "abc"), false, false},
        {"refinements", W(TYPE_REFINEMENT, "Only"), W(TYPE_REFINEMENT, "only"), true, true},
        {"string from its index", Advanced(abc, 1), bc, true, true},
        {"string tail shorter", abc, S("ab"), false, false},
        {"string vs file with same text", S("a"), Of_Type(TYPE_FILE, S("a")), false, false},
        {"files", Of_Type(TYPE_FILE, S("a.txt")), Of_Type(TYPE_FILE, S("a.txt")), true, true},
        {"binaries", Of_Type(TYPE_BINARY, S("\x01\x02")), Of_Type(TYPE_BINARY, S("\x01\x02")), true, true},
        {"blocks [1 2] [1.0 2]", blk, Block_Of({D(1.0), I(2)}), true, false},
        {"blocks differ in length", blk, Block_Of({I(1)}), false, false},
        {"empty tails", Advanced(blk, 2), Block_Of({}), true, true},
        {"nested blocks", Block_Of({blk}), Block_Of({Block_Of({I(1), I(2)})}), true, true},
        {"block vs paren", blk, Block_Of({I(1), I(2)}, TYPE_PAREN), false, false},
        {"tuple lengths matter", T({1, 2, 3}), T({1, 2, 3, 255}), false, false},
        {"tuples", T({1, 2, 3}), T({1, 2, 3}), true, true},
        {"pairs", P(1, 2), P(1, 2), true, true},
        {"pairs differ in y", P(1, 2), P(1, 3), false, false},
        {"times", Tm(60, 5), Tm(60, 5), true, true},
        {"times differ in nanoseconds", Tm(60, 5), Tm(60, 6), false, false},
        {"same instant, other zones", Dt(100, 3600, 60), Dt(100, 0, 0), true, true},
        {"same clock, other zones", Dt(100, 3600, 60), Dt(100, 3600, 0), false, false},
        {"logic", L(true), L(true), true, true},
        {"logic differs", L(true), L(false), false, false},
        {"bitset with itself", bits, bits, true, true},
        {"separately made bitsets", Bitset_Of("abc"), Bitset_Of("abc"), false, false},
        {"datatypes", Of_Type(TYPE_DATATYPE, I(TYPE_STRING)), Of_Type(TYPE_DATATYPE, I(TYPE_STRING)), true, true},
        {"string vs integer", S("1"), I(1), false, false},
    };
    // Each case is run through Values_Equal in both modes and through all four equality natives.
    // This pins the natives to Values_Equal, and each not- form to the negation of its own mode.
    for (auto &c : cases) {
        EXPECT_EQ(Values_Equal(&c.a, &c.b, false), c.loose) << c.what;
        EXPECT_EQ(Values_Equal(&c.a, &c.b, true), c.strict) << c.what << " (strict)";
        EXPECT_EQ(Call_Logic(N_equal_q, c.a, c.b), c.loose) << c.what;
        EXPECT_EQ(Call_Logic(N_not_equal_q, c.a, c.b), !c.loose) << c.what;
        EXPECT_EQ(Call_Logic(N_strict_equal_q, c.a, c.b), c.strict) << c.what;
        EXPECT_EQ(Call_Logic(N_strict_not_equal_q, c.a, c.b), !c.strict) << c.what;
    }
}

// Each block contains itself, so comparing their contents would descend without end. Comparing a
// block with itself must answer true, and the two look-alike cyclic blocks must give false instead
// of recursing.
TEST_F(Compare, SelfContainingBlockDoesNotRecurseForever) {
    Value a = Block_Of({I(1)}), b = Block_Of({I(1)});
    Append_Value(a.series, &a);
    Append_Value(b.series, &b);
    EXPECT_TRUE(Values_Equal(&a, &a, false));
    EXPECT_FALSE(Values_Equal(&a, &b, false));
}

// same? is true for series values only when they share a series and an index, whatever type the
// series is viewed as. Scalars need the same type and payload, and words still match regardless of
// case.
TEST_F(Compare, Same) {
    Value str = S("abc"), blk = Block_Of({I(1)});
    Value file_view = Of_Type(TYPE_FILE, str);
    struct { const char *what; Value a, b; bool expected; } cases[] = {
        {"string with itself", str, str, true},
        {"string with itself advanced", str, Advanced(str, 1), false},
        {"string with a copy", str, S("abc"), false},
        {"same series seen as a file", str, file_view, true},
        {"block with itself", blk, blk, true},
        {"block with an equal block", blk, Block_Of({I(1)}), false},
        {"1 and 1", I(1), I(1), true},
        {"1 and 1.0", I(1), D(1.0), false},
        {"words ignore case", W(TYPE_WORD, "a"), W(TYPE_WORD, "A"), true},
    };
    for (auto &c : cases) EXPECT_EQ(Call_Logic(N_same_q, c.a, c.b), c.expected) << c.what;
}

// Compare_Values gives -1, 0 or 1. Incomparable types, binaries, blocks and NaN all give 0.
TEST_F(Compare, Ordering) {
    // The string is advanced past its only character, yet it orders above "a": ordering reads
    // strings from their heads, while equality reads them from the index.
    Value b_then = Advanced(S("b"), 1);
    struct { const char *what; Value a, b; int expected; } cases[] = {
        {"integers", I(-5), I(3), -1},
        {"integer vs decimal", I(2), D(1.5), 1},
        {"decimal vs integer", D(2.0), I(2), 0},
        {"decimals", D(-1.5), D(-2.5), 1},
        {"NaN orders as 0", D(NAN), D(1.0), 0},
        {"integer vs NaN", I(1), D(NAN), 0},
        {"chars are unsigned", C(200), C('a'), 1},
        {"chars keep case", C('A'), C('a'), -1},
        {"words ignore case", W(TYPE_WORD, "abc"), W(TYPE_WORD, "ABD"), -1},
        {"mixed word types", W(TYPE_SET_WORD, "b"), W(TYPE_LIT_WORD, "a"), 1},
        {"pairs by x first", P(1, 5), P(2, 0), -1},
        {"pairs then y", P(1, 5), P(1, -7), 1},
        {"tuples byte by byte", T({1, 2, 3}), T({1, 2, 4}), -1},
        {"short tuple's 255 fourth byte", T({1, 2, 3}), T({1, 2, 3, 4}), 1},
        {"dates by instant", Dt(100, 0, 60), Dt(99, 86000, 0), -1},
        {"times with nanoseconds", Tm(5, 1), Tm(5, 0), 1},
        {"negative times", Tm(-5), Tm(-4, 999999999), -1},
        {"money", M(-1), M(0), -1},
        {"strings by bytes", S("abc"), S("abd"), -1},
        {"shorter string is lesser", S("ab"), S("abc"), -1},
        {"strings keep case", S("B"), S("a"), -1},
        {"strings from their heads", b_then, S("a"), 1},
        {"binaries are unordered", Of_Type(TYPE_BINARY, S("a")), Of_Type(TYPE_BINARY, S("b")), 0},
        {"blocks are unordered", Block_Of({I(1)}), Block_Of({I(2)}), 0},
        {"string vs integer", S("a"), I(1), 0},
        {"money vs integer", M(5), I(1), 0},
    };
    // Every case is also checked with its operands swapped, so each expected order must be
    // antisymmetric and each 0 must hold both ways.
    for (auto &c : cases) {
        EXPECT_EQ(Compare_Values(&c.a, &c.b), c.expected) << c.what;
        EXPECT_EQ(Compare_Values(&c.b, &c.a), -c.expected) << c.what << " (swapped)";
    }
}

// For incomparable operands such as "a" and 1, lesser? and greater? are false while the or-equal
// forms are true. These follow from Compare_Values returning 0, not from the values being equal.
TEST_F(Compare, OrderingNatives) {
    struct { Value a, b; bool lt, gt, le, ge; } cases[] = {
        {I(1), I(2), true, false, true, false},
        {I(2), D(2.0), false, false, true, true},
        {S("a"), I(1), false, false, true, true},
        {Advanced(S("b"), 1), S("a"), false, true, false, true},
        {P(1, 5), P(2, 0), true, false, true, false},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Call_Logic(N_lesser_q, c.a, c.b), c.lt);
        EXPECT_EQ(Call_Logic(N_greater_q, c.a, c.b), c.gt);
        EXPECT_EQ(Call_Logic(N_lesser_or_equal_q, c.a, c.b), c.le);
        EXPECT_EQ(Call_Logic(N_greater_or_equal_q, c.a, c.b), c.ge);
    }
}

TEST_F(Compare, MaximumAndMinimum) {
    // Pairs are combined component by component: the maximum of 1x5 and 3x2 takes x from one and y
    // from the other, giving 3x5.
    Value mx = Call_Value(N_maximum, P(1, 5), P(3, 2));
    ASSERT_EQ(mx.type, TYPE_PAIR);
    EXPECT_EQ(Pair_X(&mx), 3);
    EXPECT_EQ(Pair_Y(&mx), 5);
    Value mn = Call_Value(N_minimum, P(1, -5), P(-3, 2));
    EXPECT_EQ(Pair_X(&mn), -3);
    EXPECT_EQ(Pair_Y(&mn), -5);

    // Tuples are also combined byte by byte. Two 3-byte tuples give a 3-byte result whose byte 3
    // is still 255.
    Value t = Call_Value(N_minimum, T({1, 200, 3}), T({4, 5, 6}));
    ASSERT_EQ(t.type, TYPE_TUPLE);
    ASSERT_EQ(t.tuple_len, 3);
    EXPECT_EQ(Tuple_Bytes(&t)[0], 1);
    EXPECT_EQ(Tuple_Bytes(&t)[1], 5);
    EXPECT_EQ(Tuple_Bytes(&t)[2], 3);
    EXPECT_EQ(Tuple_Bytes(&t)[3], 255);
    // With lengths 3 and 5, the result takes the longer length. The short tuple's hidden 255 in
    // byte 3 takes part, so max(255, 7) gives 255, while byte 4 comes out as 8. Bytes 5 through 9
    // stay 0.
    Value wide = Call_Value(N_maximum, T({1, 2, 3}), T({0, 9, 0, 7, 8}));
    ASSERT_EQ(wide.tuple_len, 5);
    uint8_t want[10] = {1, 9, 3, 255, 8, 0, 0, 0, 0, 0};
    for (int i = 0; i < 10; i++) EXPECT_EQ(Tuple_Bytes(&wide)[i], want[i]) << i;

    // ties keep the first argument in both
    Value tie = Call_Value(N_maximum, I(1), D(1.0));
    EXPECT_EQ(tie.type, TYPE_INTEGER);
    tie = Call_Value(N_minimum, I(1), D(1.0));
    EXPECT_EQ(tie.type, TYPE_INTEGER);
    tie = Call_Value(N_minimum, S("a"), I(1));  // incomparable: a tie
    EXPECT_EQ(tie.type, TYPE_STRING);
    tie = Call_Value(N_maximum, S("a"), I(1));
    EXPECT_EQ(tie.type, TYPE_STRING);

    // When there is no tie, the larger or smaller argument comes back with its own type. The
    // maximum of 1 and 2.5 is a decimal, and the maximum of 2.5 and 3 is the integer 3.
    EXPECT_EQ(Call_Value(N_maximum, I(1), D(2.5)).type, TYPE_DECIMAL);
    EXPECT_EQ(Call_Value(N_minimum, I(1), D(2.5)).type, TYPE_INTEGER);
    EXPECT_EQ(Call_Value(N_maximum, D(2.5), I(3)).integer, 3);
}

// --- type predicates ----------------------------------------------------------------

namespace {

// This is the one-argument form of Call_Logic, used for the type predicates.
bool Test_Type(Native_Handler h, const Value &v) {
    Value args[1] = {v}, out;
    Set_Unset(&out);
    h(&out, args, 1);
    EXPECT_EQ(out.type, TYPE_LOGIC);
    return out.logic != 0;
}

// Only the type code is set on a cleared cell, so each predicate must decide from the code alone.
Value Any_Of(int type) { Value v; Clear_Value(&v); v.type = (Type_Code)type; return v; }

}  // namespace

// Each predicate is checked against one value of every datatype, so a predicate that
// answers true for one code too many shows up.
TEST_F(Compare, TypePredicatesAcrossAllCodes) {
    // Each row lists exactly the codes that must answer true. An empty list, as for event?, means
    // no code does.
    struct { const char *name; Native_Handler h; std::vector<int> codes; } table[] = {
        {"none?", N_none_q, {TYPE_NONE}},
        {"unset?", N_unset_q, {TYPE_UNSET}},
        {"logic?", N_logic_q, {TYPE_LOGIC}},
        {"integer?", N_integer_q, {TYPE_INTEGER}},
        {"decimal?", N_decimal_q, {TYPE_DECIMAL}},
        {"number?", N_number_q, {TYPE_INTEGER, TYPE_DECIMAL}},
        {"char?", N_char_q, {TYPE_CHAR}},
        {"tuple?", N_tuple_q, {TYPE_TUPLE}},
        {"pair?", N_pair_q, {TYPE_PAIR}},
        {"money?", N_money_q, {TYPE_MONEY}},
        {"time?", N_time_q, {TYPE_TIME}},
        {"date?", N_date_q, {TYPE_DATE}},
        {"string?", N_string_q, {TYPE_STRING}},
        {"binary?", N_binary_q, {TYPE_BINARY}},
        {"file?", N_file_q, {TYPE_FILE}},
        {"url?", N_url_q, {TYPE_URL}},
        {"email?", N_email_q, {TYPE_EMAIL}},
        {"issue?", N_issue_q, {TYPE_ISSUE}},
        {"tag?", N_tag_q, {TYPE_TAG}},
        {"any-string?", N_any_string_q, {TYPE_STRING, TYPE_FILE, TYPE_URL, TYPE_EMAIL, TYPE_ISSUE, TYPE_TAG}},
        {"block?", N_block_q, {TYPE_BLOCK}},
        {"hash?", N_hash_q, {TYPE_BLOCK}},
        {"list?", N_list_q, {TYPE_BLOCK}},
        {"any-block?", N_any_block_q, {TYPE_BLOCK, TYPE_PAREN}},
        {"series?", N_series_q, {TYPE_STRING, TYPE_BINARY, TYPE_BLOCK, TYPE_PAREN, TYPE_FILE, TYPE_URL,
                                 TYPE_EMAIL, TYPE_ISSUE, TYPE_TAG, TYPE_IMAGE}},
        {"word?", N_word_q, {TYPE_WORD}},
        {"symbol?", N_symbol_q, {TYPE_WORD}},
        {"set-word?", N_set_word_q, {TYPE_SET_WORD}},
        {"get-word?", N_get_word_q, {TYPE_GET_WORD}},
        {"lit-word?", N_lit_word_q, {TYPE_LIT_WORD}},
        {"refinement?", N_refinement_q, {TYPE_REFINEMENT}},
        {"any-word?", N_any_word_q, {TYPE_WORD, TYPE_SET_WORD, TYPE_GET_WORD, TYPE_LIT_WORD, TYPE_REFINEMENT}},
        {"path?", N_path_q, {TYPE_PATH}},
        {"set-path?", N_set_path_q, {TYPE_SET_PATH}},
        {"get-path?", N_get_path_q, {TYPE_GET_PATH}},
        {"lit-path?", N_lit_path_q, {TYPE_LIT_PATH}},
        {"any-path?", N_any_path_q, {TYPE_PATH, TYPE_SET_PATH, TYPE_GET_PATH, TYPE_LIT_PATH}},
        {"object?", N_object_q, {TYPE_OBJECT}},
        {"error?", N_error_q, {TYPE_ERROR}},
        {"datatype?", N_datatype_q, {TYPE_DATATYPE}},
        {"function?", N_function_q, {TYPE_FUNCTION, TYPE_NATIVE}},
        {"native?", N_native_q, {TYPE_NATIVE}},
        {"any-function?", N_any_function_q, {TYPE_FUNCTION, TYPE_NATIVE, TYPE_ROUTINE}},
        {"image?", N_image_q, {TYPE_IMAGE}},
        {"vector?", N_vector_q, {TYPE_VECTOR}},
        {"bitset?", N_bitset_q, {TYPE_BITSET}},
        {"event?", N_event_q, {}},
    };
    for (auto &row : table) {
        for (int code = 0; code < TYPE_COUNT; code++) {
            bool want = false;
            // want is true only when the code appears in the row's list. Every other code,
            // including codes next to the listed ones, must answer false.
            for (int c : row.codes) want = want || c == code;
            EXPECT_EQ(Test_Type(row.h, Any_Of(code)), want) << row.name << " of " << Type_Code_Name(code);
        }
    }
}

// op? needs three things: a native type, a function record and a set infix mark. Keeping either of
// the first two while dropping the third turns it false.
TEST_F(Compare, OpTestsTheInfixMark) {
    Function_Record plain{}, marked{};
    marked.infix = 1;
    // Both records are native, so the infix mark is the only thing that differs between them.
    marked.is_native = plain.is_native = 1;
    Value v;
    Clear_Value(&v);
    v.type = TYPE_NATIVE;
    v.func = &marked;
    EXPECT_TRUE(Test_Type(N_op_q, v));
    EXPECT_TRUE(Test_Type(N_native_q, v));
    EXPECT_TRUE(Test_Type(N_any_function_q, v));
    v.func = &plain;
    EXPECT_FALSE(Test_Type(N_op_q, v));
    // A function-typed value with the same infix record is still not an op.
    v.type = TYPE_FUNCTION;
    v.func = &marked;
    EXPECT_FALSE(Test_Type(N_op_q, v));
    EXPECT_FALSE(Test_Type(N_op_q, Any_Of(TYPE_NATIVE)));  // no record at all
}
