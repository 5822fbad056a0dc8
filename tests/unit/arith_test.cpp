// The arithmetic engine: the operand matrix per datatype pair, the errors it raises and
// their arguments, the rounding helpers, and the one-operand, predicate and logic natives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/calendar.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "host/natives.h"
#include "core/arith.h"

namespace {

// Short builders for operand cells: each fills a local Value through the setter for its datatype
// and returns it by value, so whole tables of cases can be written inline.
Value I(int64_t n) { Value v; Set_Integer(&v, n); return v; }
Value D(double d) { Value v; Set_Decimal(&v, d); return v; }
Value C(uint8_t c) { Value v; Set_Char(&v, c); return v; }
Value P(int64_t x, int64_t y) { Value v; Set_Pair(&v, x, y); return v; }
// Money is given in the smallest units the case names use: M(15000) is labelled $1.50, so one
// dollar is 10000 units.
Value M(int64_t units) { Value v; Set_Money(&v, units); return v; }
// Seconds and nanoseconds are separate fields, and the cases expect them to stay apart: 1 s
// 500000000 ns plus 1 s 700000000 ns gives 2 s 1200000000 ns, not 3.2 s.
Value Tm(int64_t secs, int32_t nanos = 0) { Value v; Set_Time(&v, secs, nanos); return v; }
Value S(const char *text) { Value v; Set_String(&v, text); return v; }
Value None() { Value v; Set_None(&v); return v; }

// A tuple as the scanner would make it: 255 in the fourth byte when shorter than four.
Value T(std::initializer_list<int> bytes) {
    Value v;
    // Clearing first leaves every byte past the given ones at zero; Describe prints all ten byte
    // slots, so a stray write beyond tuple_len makes a comparison fail.
    Clear_Value(&v);
    v.type = TYPE_TUPLE;
    v.tuple_len = (uint8_t)bytes.size();
    int i = 0;
    for (int b : bytes) Tuple_Bytes(&v)[i++] = (uint8_t)b;
    if (v.tuple_len < 4) Tuple_Bytes(&v)[3] = 255;
    return v;
}

// A month-end day, so d + 1 crosses into February and d - 31 lands on the last day of 2023, which
// the date cases check.
const int64_t DAY_2024_01_31 = Days_From_Civil(2024, 1, 31);

// has_time decides whether the date carries a time of day; the Errors table shows a date without
// one refuses a time operand.
Value Dt(int64_t day, int64_t secs, bool has_time, int32_t zone = 0) {
    Value v;
    Set_Date(&v, Date_Parts{day, secs, 0, zone}, has_time);
    return v;
}

// Every field that matters for the datatype, so a wrong type or a stray byte shows.
std::string Describe(const Value &v) {
    // Large enough for the longest line, the date one with four numbers.
    char buf[160];
    switch (v.type) {
    case TYPE_INTEGER: snprintf(buf, sizeof buf, "integer %lld", (long long)v.integer); break;
    // Money prints the same field as integer but with its own prefix, so a result of the wrong one
    // of the two types fails the comparison.
    case TYPE_MONEY: snprintf(buf, sizeof buf, "money %lld", (long long)v.integer); break;
    // %.17g gives enough digits to tell any two different doubles apart, so a result one step off
    // does not print as equal.
    case TYPE_DECIMAL: snprintf(buf, sizeof buf, "decimal %.17g", v.decimal); break;
    case TYPE_CHAR: snprintf(buf, sizeof buf, "char %d", v.chr); break;
    case TYPE_PAIR: snprintf(buf, sizeof buf, "pair %lldx%lld", (long long)Pair_X(&v), (long long)Pair_Y(&v)); break;
    case TYPE_TIME:
        snprintf(buf, sizeof buf, "time %lld s %d ns", (long long)v.seconds, v.nanos);
        break;
    case TYPE_DATE:
        snprintf(buf, sizeof buf, "date day %lld secs %lld zone %d flags %d", (long long)Date_Of(&v).day,
                 (long long)Date_Of(&v).secs, Date_Of(&v).zone, v.flags);
        break;
    case TYPE_TUPLE: {
        std::string s = "tuple/" + std::to_string(v.tuple_len);
        // All ten slots regardless of tuple_len, so a result of the right length with garbage
        // beyond it still differs.
        for (int i = 0; i < 10; i++) s += " " + std::to_string(Tuple_Bytes(&v)[i]);
        return s;
    }
    // Other types are compared by type name only.
    default: snprintf(buf, sizeof buf, "%s", Type_Code_Name(v.type)); break;
    }
    return buf;
}

// One success case: the label shown on failure, the two operands, the operation, and the value
// whose Describe text the result must match.
struct Arith_Case {
    const char *what;
    Value a, b;
    Arith_Op op;
    Value expected;
};

void Check_Cases(const Arith_Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const Arith_Case &c = cases[i];
        Value out;
        // Starting from none means an operation that writes nothing prints as none and fails
        // unless none was expected.
        Set_None(&out);
        {
            // The trap lives only around the call, so a raise is caught as Error_Jump here and the
            // comparison below runs outside it.
            Error_Trap guard;
            try {
                Do_Arithmetic(&out, c.a, c.b, c.op);
            } catch (Error_Jump &) {
                // A raise in a success case is reported with its error id and the case is skipped,
                // so the rest of the table still runs.
                ADD_FAILURE() << c.what << ": raised " << Last_Error.id;
                continue;
            }
        }
        EXPECT_EQ(Describe(out), Describe(c.expected)) << c.what;
    }
}

// One failing case: the error id expected plus its two arguments; a null arg1 means the error must
// carry no arguments.
struct Error_Case {
    const char *what;
    Value a, b;
    Arith_Op op;
    const char *id, *arg1, *arg2;
};

void Check_Errors(const Error_Case *cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        const Error_Case &c = cases[i];
        Error_Trap guard;
        Value out;
        // A known value placed first lets the last check prove a failed operation leaves the
        // destination as it was.
        Set_Integer(&out, 12345);
        // Clearing the record before each call keeps an id left by an earlier case from passing
        // this one.
        Last_Error = Raised_Error{nullptr, nullptr, nullptr};
        EXPECT_THROW(Do_Arithmetic(&out, c.a, c.b, c.op), Error_Jump) << c.what;
        // ASSERT stops the case here, since comparing a null id as a string would say nothing
        // useful.
        ASSERT_NE(Last_Error.id, nullptr) << c.what;
        EXPECT_STREQ(Last_Error.id, c.id) << c.what;
        if (c.arg1) {
            ASSERT_NE(Last_Error.arg1, nullptr) << c.what;
            // arg2 is checked only when arguments are expected at all, against the same case's
            // arg2.
            EXPECT_STREQ(Last_Error.arg1, c.arg1) << c.what;
            EXPECT_STREQ(Last_Error.arg2, c.arg2) << c.what;
        } else {
            EXPECT_EQ(Last_Error.arg1, nullptr) << c.what;
        }
        // the result cell is left alone when the operation fails
        EXPECT_EQ(Describe(out), "integer 12345") << c.what;
    }
}

class Arith : public testing::Test {
  protected:
    // Runs once before any test of the suite; the tests build strings, blocks and a bitset, which
    // need the memory manager.
    static void SetUpTestSuite() { Mem_Init(); }
};

}  // namespace

TEST_F(Arith, Numbers) {
    // Integer divide stays integer only when exact (6/3 is 2, 7/2 is 3.5); remainder keeps the
    // dividend's sign; power is always decimal; integer overflow wraps, e.g. 2^62 * 4 = 2^64 wraps
    // to 0 and INT64_MIN / -1 stays INT64_MIN.
    const Arith_Case cases[] = {
        {"6 / 3 stays integer", I(6), I(3), OP_DIVIDE, I(2)},
        {"7 / 2 becomes decimal", I(7), I(2), OP_DIVIDE, D(3.5)},
        {"-6 / 4", I(-6), I(4), OP_DIVIDE, D(-1.5)},
        {"-7 // 2 keeps the dividend's sign", I(-7), I(2), OP_REMAINDER, I(-1)},
        {"7 // -2", I(7), I(-2), OP_REMAINDER, I(1)},
        {"2 ** 3 is decimal", I(2), I(3), OP_POWER, D(8.0)},
        {"2 ** -1", I(2), I(-1), OP_POWER, D(0.5)},
        {"max + 1 wraps", I(INT64_MAX), I(1), OP_ADD, I(INT64_MIN)},
        {"min - 1 wraps", I(INT64_MIN), I(1), OP_SUBTRACT, I(INT64_MAX)},
        {"min * -1 wraps", I(INT64_MIN), I(-1), OP_MULTIPLY, I(INT64_MIN)},
        {"large product wraps", I(INT64_C(4611686018427387904)), I(4), OP_MULTIPLY, I(0)},
        {"min / -1 wraps", I(INT64_MIN), I(-1), OP_DIVIDE, I(INT64_MIN)},
        {"min // -1", I(INT64_MIN), I(-1), OP_REMAINDER, I(0)},
        {"3 - 10", I(3), I(10), OP_SUBTRACT, I(-7)},
        {"1 + 0.5", I(1), D(0.5), OP_ADD, D(1.5)},
        {"0.5 * 4 stays decimal", D(0.5), I(4), OP_MULTIPLY, D(2.0)},
        {"1.5 - 2", D(1.5), I(2), OP_SUBTRACT, D(-0.5)},
        {"6.0 / 3", D(6.0), I(3), OP_DIVIDE, D(2.0)},
        {"-7.5 // 2", D(-7.5), I(2), OP_REMAINDER, D(-1.5)},
        {"7 // 2.5", I(7), D(2.5), OP_REMAINDER, D(2.0)},
        {"4.0 ** 0.5", D(4.0), D(0.5), OP_POWER, D(2.0)},
    };
    // std::size gives the table's length from the array itself, so adding a case needs no count
    // change.
    Check_Cases(cases, std::size(cases));
}

TEST_F(Arith, DecimalEdgeResults) {
    // Decimal remainder by zero yields NaN instead of raising, unlike 1.0 / 0 in the Errors table;
    // a negative base with a fractional power is NaN; overflow gives infinity.
    Error_Trap guard;
    Value out;
    Do_Arithmetic(&out, D(7.0), I(0), OP_REMAINDER);
    ASSERT_EQ(out.type, TYPE_DECIMAL);
    EXPECT_TRUE(std::isnan(out.decimal));
    Do_Arithmetic(&out, D(-8.0), D(0.5), OP_POWER);
    ASSERT_EQ(out.type, TYPE_DECIMAL);
    EXPECT_TRUE(std::isnan(out.decimal));
    Do_Arithmetic(&out, D(1e308), D(10.0), OP_MULTIPLY);
    EXPECT_TRUE(std::isinf(out.decimal));
}

TEST_F(Arith, Tuples) {
    // Tuple with tuple wraps each byte on add and subtract (200 + 100 = 300 - 256 = 44) but
    // saturates on multiply (20 * 20 = 400 becomes 255); the short tuple's 255 fourth byte plus 1
    // wraps to 0; an integer operand clamps each byte to 0..255; a decimal factor is truncated for
    // multiply (1.9 acts as 1) yet used whole for divide (10 / 0.5 = 20).
    const Arith_Case cases[] = {
        {"1.2.3 + 1.2.3", T({1, 2, 3}), T({1, 2, 3}), OP_ADD, T({2, 4, 6})},
        {"add wraps per byte", T({200, 200, 200}), T({100, 100, 100}), OP_ADD, T({44, 44, 44})},
        {"subtract wraps per byte", T({1, 2, 3}), T({2, 2, 2}), OP_SUBTRACT, T({255, 0, 1})},
        {"multiply saturates", T({20, 20, 20}), T({20, 1, 0}), OP_MULTIPLY, T({255, 20, 0})},
        {"divide, zero byte gives 0", T({10, 20, 30}), T({3, 0, 7}), OP_DIVIDE, T({3, 0, 4})},
        {"remainder, zero byte gives 0", T({10, 20, 30}), T({3, 0, 7}), OP_REMAINDER, T({1, 0, 2})},
        {"power gives zeros", T({1, 2, 3}), T({1, 2, 3}), OP_POWER, T({0, 0, 0})},
        {"short tuple lends its 255 fourth byte", T({1, 2, 3}), T({1, 1, 1, 1}), OP_ADD, T({2, 3, 4, 0})},
        {"longer second widens", T({1, 2, 3, 4}), T({1, 1, 1, 1, 1}), OP_ADD, T({2, 3, 4, 5, 1})},
        {"tuple + 100 clamps", T({200, 200, 200}), I(100), OP_ADD, T({255, 255, 255})},
        {"tuple - 50 clamps", T({10, 20, 30}), I(50), OP_SUBTRACT, T({0, 0, 0})},
        {"tuple + huge", T({10, 20, 30}), I(INT64_MAX), OP_ADD, T({255, 255, 255})},
        {"tuple - most negative", T({10, 20, 30}), I(INT64_MIN), OP_SUBTRACT, T({255, 255, 255})},
        {"tuple + -5", T({10, 20, 30}), I(-5), OP_ADD, T({5, 15, 25})},
        {"factor truncated", T({10, 20, 30}), D(1.9), OP_MULTIPLY, T({10, 20, 30})},
        {"tuple * -1 clamps", T({10, 20, 30}), I(-1), OP_MULTIPLY, T({0, 0, 0})},
        {"tuple * 2 clamps high", T({10, 200, 30}), I(2), OP_MULTIPLY, T({20, 255, 60})},
        {"tuple / 4 floors", T({10, 20, 30}), I(4), OP_DIVIDE, T({2, 5, 7})},
        {"tuple / 0 no error", T({10, 20, 30}), I(0), OP_DIVIDE, T({0, 0, 0})},
        {"divide uses the decimal itself", T({10, 20, 30}), D(0.5), OP_DIVIDE, T({20, 40, 60})},
        {"tuple / -1 clamps", T({10, 20, 30}), I(-1), OP_DIVIDE, T({0, 0, 0})},
        {"tuple // 7", T({10, 20, 30}), I(7), OP_REMAINDER, T({3, 6, 2})},
        {"tuple // -7 keeps the byte's sign", T({10, 20, 30}), I(-7), OP_REMAINDER, T({3, 6, 2})},
        {"tuple // 0", T({10, 20, 30}), I(0), OP_REMAINDER, T({0, 0, 0})},
        {"tuple ** 5 unchanged", T({10, 20, 30}), I(5), OP_POWER, T({10, 20, 30})},
        {"five-part tuple keeps its length", T({1, 2, 3, 4, 5}), I(1), OP_ADD, T({2, 3, 4, 5, 6})},
        {"2 * tuple", I(2), T({10, 20, 30}), OP_MULTIPLY, T({20, 40, 60})},
        {"1.5 * tuple rounds halves away", D(1.5), T({3, 5, 7}), OP_MULTIPLY, T({5, 8, 11})},
        {"300 * tuple caps at 255", I(300), T({1, 2, 3}), OP_MULTIPLY, T({255, 255, 255})},
        {"-1 * tuple keeps the low 8 bits", I(-1), T({1, 2, 3}), OP_MULTIPLY, T({255, 254, 253})},
    };
    // A number first multiplies each byte and rounds half away (1.5 * 5 = 7.5 gives 8), but -1 * 1
    // = -1 keeps its low 8 bits, 255, instead of clamping.
    Check_Cases(cases, std::size(cases));
}

TEST_F(Arith, CharsAndPairs) {
    // Char plus integer wraps modulo 256 ('a' + 256 is 'a', 0 - 1 is 255); pair divide truncates
    // toward zero (-7 / 2 = -3); a decimal added or subtracted is first rounded half away, so 10 -
    // 2.5 becomes 10 - 3 = 7, while 0.7 * pair truncates the product (0.7 * 3 = 2.1 gives 2).
    const Arith_Case cases[] = {
        {"#a + 1", C('a'), I(1), OP_ADD, C('b')},
        {"#a - 1", C('a'), I(1), OP_SUBTRACT, C('`')},
        {"#a + 256 wraps", C('a'), I(256), OP_ADD, C('a')},
        {"#^@ - 1 wraps", C(0), I(1), OP_SUBTRACT, C(255)},
        {"pair + pair", P(10, 20), P(1, 2), OP_ADD, P(11, 22)},
        {"pair - pair", P(10, 20), P(1, 30), OP_SUBTRACT, P(9, -10)},
        {"pair * pair", P(10, 20), P(2, 3), OP_MULTIPLY, P(20, 60)},
        {"pair / pair truncates", P(-7, 20), P(2, 7), OP_DIVIDE, P(-3, 2)},
        {"pair + pair wraps", P(INT64_MAX, 0), P(1, 0), OP_ADD, P(INT64_MIN, 0)},
        {"pair / 0 gives the most negative", P(10, 20), I(0), OP_DIVIDE, P(INT64_MIN, INT64_MIN)},
        {"pair * 1.5", P(10, 20), D(1.5), OP_MULTIPLY, P(15, 30)},
        {"pair + 0.5 rounds up", P(10, 20), D(0.5), OP_ADD, P(11, 21)},
        {"pair - 2.5 rounds away", P(10, 20), D(2.5), OP_SUBTRACT, P(7, 17)},
        {"pair / 3", P(10, -20), I(3), OP_DIVIDE, P(3, -6)},
        {"2 * pair", I(2), P(10, 20), OP_MULTIPLY, P(20, 40)},
        {"2 + pair", I(2), P(10, 20), OP_ADD, P(12, 22)},
        {"0.7 * pair truncates", D(0.7), P(10, 3), OP_MULTIPLY, P(7, 2)},
    };
    Check_Cases(cases, std::size(cases));
}

TEST_F(Arith, Times) {
    // A number operand counts seconds and a decimal one is rounded half away (1.5 becomes 2, so
    // 3600 - 2 = 3598 with the 7 ns kept); time / time truncates to integer, 3600 / 7 = 514; time
    // / 7 keeps 514 s and floors the rest, 0.2857142857 s, to 285714285 ns.
    const Arith_Case cases[] = {
        {"1:00 + 30 counts seconds", Tm(3600), I(30), OP_ADD, Tm(3630)},
        {"1:00 - 1.5 rounds the seconds", Tm(3600, 7), D(1.5), OP_SUBTRACT, Tm(3598, 7)},
        {"1:00 / 0:30", Tm(3600), Tm(1800), OP_DIVIDE, I(2)},
        {"1:00 / 0:00:07 truncates", Tm(3600), Tm(7), OP_DIVIDE, I(514)},
        {"1:00 * 2", Tm(3600), I(2), OP_MULTIPLY, Tm(7200)},
        {"1.5 s * 3", Tm(1, 500000000), I(3), OP_MULTIPLY, Tm(4, 500000000)},
        {"0.5 s * -1 keeps q's sign", Tm(0, 500000000), I(-1), OP_MULTIPLY, Tm(0, -500000000)},
        {"1:00 / 7 floors the nanoseconds", Tm(3600), I(7), OP_DIVIDE, Tm(514, 285714285)},
        {"add keeps nanoseconds apart", Tm(1, 500000000), Tm(1, 700000000), OP_ADD, Tm(2, 1200000000)},
        {"subtract field by field", Tm(1, 200000000), Tm(2, 700000000), OP_SUBTRACT, Tm(-1, -500000000)},
        {"2 + 1:00", I(2), Tm(3600), OP_ADD, Tm(3602)},
        {"2 * 1:00", I(2), Tm(3600), OP_MULTIPLY, Tm(7200)},
    };
    Check_Cases(cases, std::size(cases));
}

TEST_F(Arith, Dates) {
    // A time added to a timed date carries whole days: 3600 + 82800 = 86400 is the next day at 0
    // s, the 999 ns dropped and zone 60 kept; date minus date counts days only, so times and zones
    // do not shift the 40.
    const int64_t d = DAY_2024_01_31;
    const Arith_Case cases[] = {
        {"date + 23:00 crosses midnight", Dt(d, 3600, true, 60), Tm(82800, 999), OP_ADD, Dt(d + 1, 0, true, 60)},
        {"date + 49:00 carries two days", Dt(d, 3600, true), Tm(49 * 3600), OP_ADD, Dt(d + 2, 7200, true)},
        {"date - 3:00 goes back a day", Dt(d, 7200, true), Tm(10800), OP_SUBTRACT, Dt(d - 1, 82800, true)},
        {"date - 48:00 exactly", Dt(d, 7200, true), Tm(48 * 3600), OP_SUBTRACT, Dt(d - 2, 7200, true)},
        {"time + date", Tm(60), Dt(d, 86340, true), OP_ADD, Dt(d + 1, 0, true)},
        {"date + 2 keeps the other fields", Dt(d, 5, true, -300), I(2), OP_ADD, Dt(d + 2, 5, true, -300)},
        {"date - 31", Dt(d, 0, false), I(31), OP_SUBTRACT, Dt(Days_From_Civil(2023, 12, 31), 0, false)},
        {"2 + date", I(2), Dt(d, 0, false), OP_ADD, Dt(d + 2, 0, false)},
        {"date - date ignores times and zones", Dt(d, 80000, true, 600), Dt(d - 40, 5, true, -600),
         OP_SUBTRACT, I(40)},
        {"earlier - later", Dt(d - 40, 0, false), Dt(d, 0, false), OP_SUBTRACT, I(-40)},
    };
    Check_Cases(cases, std::size(cases));
}

TEST_F(Arith, Money) {
    // A number operand is turned into money units rounding half away: 0.00005 is 0.5 units and
    // becomes 1; $10 / 3 = 33333.33 units gives 33333; $0.0005 / 2 = 2.5 units gives 3; money /
    // money is a plain decimal.
    const Arith_Case cases[] = {
        {"$1.50 + 1", M(15000), I(1), OP_ADD, M(25000)},
        {"$1 + 0.00005 rounds half away", M(10000), D(0.00005), OP_ADD, M(10001)},
        {"$1 - 0.25", M(10000), D(0.25), OP_SUBTRACT, M(7500)},
        {"$1 + $2", M(10000), M(20000), OP_ADD, M(30000)},
        {"$5 - $7", M(50000), M(70000), OP_SUBTRACT, M(-20000)},
        {"$10 / $4 is decimal", M(100000), M(40000), OP_DIVIDE, D(2.5)},
        {"$10 * 1.5", M(100000), D(1.5), OP_MULTIPLY, M(150000)},
        {"$10 / 3 rounds", M(100000), I(3), OP_DIVIDE, M(33333)},
        {"$0.0005 / 2 rounds half away", M(5), I(2), OP_DIVIDE, M(3)},
        {"1 - $0.25", I(1), M(2500), OP_SUBTRACT, M(7500)},
        {"1.5 + $1", D(1.5), M(10000), OP_ADD, M(25000)},
        {"2 * $1.25", I(2), M(12500), OP_MULTIPLY, M(25000)},
    };
    Check_Cases(cases, std::size(cases));
}

TEST_F(Arith, Errors) {
    const int64_t d = DAY_2024_01_31;
    // A one-character string and an empty block, each used as an operand no arithmetic accepts.
    Value str = S("a"), blk;
    Set_Block(&blk);
    // arg1 is the operation's name and arg2 a datatype name; which operand it names varies by
    // case, e.g. "1:00 // 2" and "date * 2" name integer!, and a pair divisor with either part
    // zero counts as dividing by zero.
    const Error_Case cases[] = {
        {"7 / 0", I(7), I(0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"7 // 0", I(7), I(0), OP_REMAINDER, "divide-by-zero", nullptr, nullptr},
        {"1.0 / 0", D(1.0), I(0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"1 / -0.0", I(1), D(-0.0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"pair / 0x5", P(10, 20), P(0, 5), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"pair / 5x0", P(10, 20), P(5, 0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"1:00 / 0:00", Tm(3600), Tm(0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"1:00 / 0", Tm(3600), I(0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"$10 / $0", M(100000), M(0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"$10 / 0.0", M(100000), D(0.0), OP_DIVIDE, "divide-by-zero", nullptr, nullptr},
        {"string + 1", str, I(1), OP_ADD, "cannot-use", "add", "string!"},
        {"1 + string", I(1), str, OP_ADD, "cannot-use", "add", "string!"},
        {"1.5 * none", D(1.5), None(), OP_MULTIPLY, "cannot-use", "multiply", "none!"},
        {"block + block", blk, blk, OP_ADD, "cannot-use", "add", "block!"},
        {"2 + tuple", I(2), T({10, 20, 30}), OP_ADD, "cannot-use", "add", "tuple!"},
        {"tuple + pair", T({1, 2, 3}), P(1, 1), OP_ADD, "cannot-use", "add", "tuple!"},
        {"#a + #b", C('a'), C('b'), OP_ADD, "cannot-use", "add", "char!"},
        {"#a * 2", C('a'), I(2), OP_MULTIPLY, "cannot-use", "multiply", "char!"},
        {"1 + #a", I(1), C('a'), OP_ADD, "cannot-use", "add", "char!"},
        {"pair // pair", P(10, 20), P(1, 1), OP_REMAINDER, "cannot-use", "remainder", "pair!"},
        {"pair ** 2", P(10, 20), I(2), OP_POWER, "cannot-use", "power", "pair!"},
        {"2 - pair", I(2), P(10, 20), OP_SUBTRACT, "cannot-use", "subtract", "pair!"},
        {"2 / pair", I(2), P(10, 20), OP_DIVIDE, "cannot-use", "divide", "pair!"},
        {"1:00 // 2", Tm(3600), I(2), OP_REMAINDER, "cannot-use", "remainder", "integer!"},
        {"1:00 * 1:00", Tm(3600), Tm(3600), OP_MULTIPLY, "cannot-use", "multiply", "time!"},
        {"2 - 1:00", I(2), Tm(3600), OP_SUBTRACT, "cannot-use", "subtract", "time!"},
        {"date without time + 1:00", Dt(d, 0, false), Tm(3600), OP_ADD, "cannot-use", "add", "date!"},
        {"date without time - 1:00", Dt(d, 0, false), Tm(3600), OP_SUBTRACT, "cannot-use", "subtract", "date!"},
        {"1:00 + date without time", Tm(3600), Dt(d, 0, false), OP_ADD, "cannot-use", "add", "date!"},
        {"2 - date", I(2), Dt(d, 0, false), OP_SUBTRACT, "cannot-use", "subtract", "date!"},
        {"date + date", Dt(d, 0, false), Dt(d, 0, false), OP_ADD, "cannot-use", "add", "date!"},
        {"date * 2", Dt(d, 0, false), I(2), OP_MULTIPLY, "cannot-use", "multiply", "integer!"},
        {"date + 1.5", Dt(d, 0, false), D(1.5), OP_ADD, "cannot-use", "add", "decimal!"},
        {"$10 * $2", M(100000), M(20000), OP_MULTIPLY, "cannot-use", "multiply", "money!"},
        {"1 / $2", I(1), M(20000), OP_DIVIDE, "cannot-use", "divide", "money!"},
        {"$1 // 2", M(10000), I(2), OP_REMAINDER, "cannot-use", "remainder", "integer!"},
        {"$1 ** 2", M(10000), I(2), OP_POWER, "cannot-use", "power", "integer!"},
        {"$1 + 1:00", M(10000), Tm(3600), OP_ADD, "cannot-use", "add", "time!"},
    };
    Check_Errors(cases, std::size(cases));
}

TEST_F(Arith, RoundingHelpers) {
    // Round_Half_Away rounds .5 away from zero and Truncate_To_Int64 drops the fraction; both give
    // INT64_MIN for NaN, infinities and values beyond the int64 range either way, while -2^63
    // itself is exact.
    struct { double in; int64_t rounded, truncated; } cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {2.4, 2, 2},
        {-2.6, -3, -2},
        {0.5, 1, 0},
        {-0.4, 0, 0},
        {-9223372036854775808.0, INT64_MIN, INT64_MIN},
        {9.3e18, INT64_MIN, INT64_MIN},
        {-9.3e18, INT64_MIN, INT64_MIN},
        {NAN, INT64_MIN, INT64_MIN},
        {INFINITY, INT64_MIN, INT64_MIN},
        {-INFINITY, INT64_MIN, INT64_MIN},
    };
    for (auto &c : cases) {
        EXPECT_EQ(Round_Half_Away(c.in), c.rounded) << c.in;
        EXPECT_EQ(Truncate_To_Int64(c.in), c.truncated) << c.in;
    }
    // 2^63 - 512 is the largest double below 2^63 and still fits
    EXPECT_EQ(Truncate_To_Int64(9223372036854774784.0), INT64_C(9223372036854774784));
}

TEST_F(Arith, ArgumentsAreNotChanged) {
    // The natives write only to the result cell: the tuple and the timed date in the argument
    // array must read the same afterwards, and the date's 3600 s minus 60 gives 3540.
    Value args[2] = {T({10, 20, 30}), I(5)};
    Value out;
    N_add(&out, args, 2);
    EXPECT_EQ(Describe(args[0]), Describe(T({10, 20, 30})));
    EXPECT_EQ(Describe(out), Describe(T({15, 25, 35})));
    Value timed[2] = {Dt(DAY_2024_01_31, 3600, true), Tm(60)};
    N_subtract(&out, timed, 2);
    EXPECT_EQ(Describe(timed[0]), Describe(Dt(DAY_2024_01_31, 3600, true)));
    EXPECT_EQ(Describe(out), Describe(Dt(DAY_2024_01_31, 3540, true)));
}

// --- the natives over the engine and the one-operand natives -------------------

namespace {

// Operands are copied into a local argument array and the result starts unset, so a handler that
// writes nothing shows as unset.
Value Call1(Native_Handler h, Value a) {
    Value args[1] = {a}, out;
    Set_Unset(&out);
    h(&out, args, 1);
    return out;
}

Value Call2(Native_Handler h, Value a, Value b) {
    Value args[2] = {a, b}, out;
    Set_Unset(&out);
    h(&out, args, 2);
    return out;
}

Value L(bool flag) { Value v; Set_Logic(&v, flag); return v; }

}  // namespace

TEST_F(Arith, NativesPassTheirSelector) {
    // Every native gets 7 and 2, and each expected result differs (7 / 2 = 3.5, 7 // 2 = 1, 7 ** 2
    // = 49.0), so a native wired to the wrong operation fails.
    struct { Native_Handler h; Value expected; } cases[] = {
        {N_add, I(9)}, {N_subtract, I(5)}, {N_multiply, I(14)},
        {N_divide, D(3.5)}, {N_remainder, I(1)}, {N_power, D(49.0)},
    };
    for (auto &c : cases) EXPECT_EQ(Describe(Call2(c.h, I(7), I(2))), Describe(c.expected));
}

TEST_F(Arith, Negate) {
    // INT64_MIN negates to itself, a time negates both fields, a tuple comes back unchanged, and a
    // string comes back as the same series rather than a new one.
    Value str = S("abc");
    struct { Value in, expected; } cases[] = {
        {I(5), I(-5)}, {I(INT64_MIN), I(INT64_MIN)}, {D(1.5), D(-1.5)},
        {P(1, -2), P(-1, 2)}, {Tm(90, 5), Tm(-90, -5)}, {M(50000), M(-50000)},
        {T({1, 2, 3}), T({1, 2, 3})},
    };
    for (auto &c : cases) EXPECT_EQ(Describe(Call1(N_negate, c.in)), Describe(c.expected));
    Value same = Call1(N_negate, str);
    EXPECT_EQ(same.type, TYPE_STRING);
    EXPECT_EQ(same.series, str.series);
}

TEST_F(Arith, Absolute) {
    // Only integer and decimal change here; money, time and pair come back as given, and INT64_MIN
    // stays INT64_MIN.
    struct { Value in, expected; } cases[] = {
        {I(-5), I(5)}, {I(5), I(5)}, {I(INT64_MIN), I(INT64_MIN)}, {D(-1.5), D(1.5)},
        {M(-50000), M(-50000)}, {Tm(-60), Tm(-60)}, {P(-1, -2), P(-1, -2)},
    };
    for (auto &c : cases) EXPECT_EQ(Describe(Call1(N_absolute, c.in)), Describe(c.expected));
}

TEST_F(Arith, Complement) {
    // Integer complement is bitwise not, ~5 = -6; a decimal is returned unchanged; logic values
    // flip.
    EXPECT_EQ(Describe(Call1(N_complement, I(5))), Describe(I(-6)));
    EXPECT_EQ(Describe(Call1(N_complement, D(1.5))), Describe(D(1.5)));
    EXPECT_EQ(Call1(N_complement, L(true)).logic, 0);
    EXPECT_EQ(Call1(N_complement, L(false)).logic, 1);

    // 32 bytes hold 256 bits; 'a' is bit 97, which is bit 1 of byte 12, the only bit set before
    // complementing.
    Series *bits = Make_Series(KIND_BYTES, 32);
    for (int i = 0; i < 32; i++) Append_Byte(bits, 0);
    bits->data.bytes['a' / 8] = (uint8_t)(1 << ('a' % 8));
    Value set;
    Set_Series(&set, TYPE_BITSET, bits, 0);
    Value inverted = Call1(N_complement, set);
    ASSERT_EQ(inverted.type, TYPE_BITSET);
    // The complement must be a new series of the same length with every bit flipped, so byte 0
    // goes from 0 to 0xFF.
    ASSERT_NE(inverted.series, bits);
    ASSERT_EQ(inverted.series->length, 32);
    EXPECT_EQ(inverted.series->data.bytes['a' / 8], (uint8_t)~(1 << ('a' % 8)));
    EXPECT_EQ(inverted.series->data.bytes[0], 0xFF);
    EXPECT_EQ(bits->data.bytes[0], 0);  // the original is untouched
}

TEST_F(Arith, Shift) {
    // A positive count shifts left and a negative one shifts right keeping the sign (-16 by -2
    // gives -4); the count acts modulo 64 here, so 64 and INT64_MIN do nothing, 65 shifts by 1 and
    // -66 by 2; a decimal value or a decimal count leaves the value unchanged.
    struct { Value v, bits, expected; } cases[] = {
        {I(1), I(3), I(8)},
        {I(-16), I(-2), I(-4)},
        {I(1), I(64), I(1)},
        {I(1), I(65), I(2)},
        {I(1), I(63), I(INT64_MIN)},
        {I(-1), I(-63), I(-1)},
        {I(INT64_MIN), I(-66), I(INT64_MIN / 4)},
        {I(5), I(INT64_MIN), I(5)},
        {D(1.5), I(2), D(1.5)},
        {I(8), D(2.0), I(8)},
    };
    for (auto &c : cases) EXPECT_EQ(Describe(Call2(N_shift, c.v, c.bits)), Describe(c.expected));
}

TEST_F(Arith, NumberPredicates) {
    // zero? holds for integer and decimal zeros, -0.0 included, but not money 0; even? and odd?
    // are false for any decimal; positive? is false for money; negative? is false for -0.0 and for
    // a negative time.
    struct { Native_Handler h; const char *name; Value in; bool expected; } cases[] = {
        {N_zero_q, "zero?", I(0), true},   {N_zero_q, "zero?", D(0.0), true},
        {N_zero_q, "zero?", D(-0.0), true}, {N_zero_q, "zero?", M(0), false},
        {N_zero_q, "zero?", I(1), false},  {N_even_q, "even?", I(2), true},
        {N_even_q, "even?", D(2.0), false}, {N_even_q, "even?", I(-3), false},
        {N_even_q, "even?", I(0), true},   {N_odd_q, "odd?", I(-3), true},
        {N_odd_q, "odd?", D(3.0), false},  {N_odd_q, "odd?", I(4), false},
        {N_positive_q, "positive?", M(50000), false}, {N_positive_q, "positive?", D(0.1), true},
        {N_positive_q, "positive?", I(0), false},     {N_negative_q, "negative?", D(-0.0), false},
        {N_negative_q, "negative?", I(-1), true},     {N_negative_q, "negative?", Tm(-5), false},
    };
    for (auto &c : cases) {
        Value out = Call1(c.h, c.in);
        // ASSERT on the type first, so the logic field is read only from a logic result.
        ASSERT_EQ(out.type, TYPE_LOGIC) << c.name;
        EXPECT_EQ(out.logic != 0, c.expected) << c.name << " " << Describe(c.in);
    }
}

TEST_F(Arith, LogicNatives) {
    // not is true only for none, unset and false here; integer 0 is a true value, so not 0 is
    // false.
    Value unset, str = S("x");
    Set_Unset(&unset);
    EXPECT_EQ(Call1(N_not, None()).logic, 1);
    EXPECT_EQ(Call1(N_not, unset).logic, 1);
    EXPECT_EQ(Call1(N_not, I(0)).logic, 0);
    EXPECT_EQ(Call1(N_not, L(false)).logic, 1);
    // The ~ natives treat none, unset and false as false and every other value, 0 and a string
    // included, as true, and always return a logic.
    struct { Native_Handler h; const char *name; Value a, b; bool expected; } cases[] = {
        {N_and_t, "and~", I(5), I(3), true},        {N_and_t, "and~", I(1), None(), false},
        {N_and_t, "and~", L(false), L(true), false}, {N_or_t, "or~", None(), unset, false},
        {N_or_t, "or~", None(), I(0), true},         {N_or_t, "or~", L(false), L(false), false},
        {N_xor_t, "xor~", L(true), str, false},      {N_xor_t, "xor~", L(false), str, true},
        {N_xor_t, "xor~", None(), unset, false},
    };
    for (auto &c : cases) {
        Value out = Call2(c.h, c.a, c.b);
        ASSERT_EQ(out.type, TYPE_LOGIC) << c.name;
        EXPECT_EQ(out.logic != 0, c.expected) << c.name << " " << Describe(c.a) << " " << Describe(c.b);
    }
}
