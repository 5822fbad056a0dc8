// Series, search and sort natives called directly with argument arrays: refinement cells
// at their fixed positions (and ignored beyond the count passed), huge and negative
// numbers, a series changed through itself, image pixels, and sort stability at scale.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "core/context.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "host/natives.h"
#include "text/mold.h"
#include "text/scan.h"

namespace {

// Each test calls Mem_Init first. The root context is made only when none exists yet, and
// Current_Context is set in that same step, so later tests keep the context made by the first one.
class SeriesNatives : public ::testing::Test {
  protected:
    void SetUp() override {
        Mem_Init();
        if (!Root_Context) Root_Context = Current_Context = Make_Context(nullptr);
    }
};

// These build integer, logic and none argument cells. L(true) in a refinement cell is what
// switches that refinement on in the tests below.
Value I(int64_t n) { Value v; Set_Integer(&v, n); return v; }
Value L(bool flag) { Value v; Set_Logic(&v, flag); return v; }
Value None() { Value v; Set_None(&v); return v; }

// The first value scanned from source text.
Value Src(const char *text) {
    // Only the first scanned value is returned, and its series field points at the series the
    // scanner made. Tests that change a series through such a value and then mold it therefore see
    // the change.
    Value block;
    Scan_Source(&block, text, strlen(text));
    return *Cell_At(block.series, 0);
}

std::string Mold(const Value &v) { return Mold_To_Text(&v); }

// Calls a handler with `cells` argument cells: the fixed arguments first, then the given
// cells of refinements set by position; every other cell is none.
Value Call(Native_Handler h, int cells, std::initializer_list<Value> fixed,
           std::initializer_list<std::pair<int, Value>> refs = {}) {
    // Every one of the 16 cells starts as none, so a refinement not named in refs reads as off,
    // and every position in refs must stay below 16. The cell count given to the handler is
    // separate from these cells, which lets tests fill cells past it.
    Value args[16], out;
    for (int i = 0; i < 16; i++) Set_None(&args[i]);
    int i = 0;
    for (const Value &v : fixed) args[i++] = v;
    // Refinement cells are written after the fixed ones. A ref at a fixed position therefore
    // overwrites that argument, and the table in HugeAndNegativeCounts relies on this.
    for (const auto &r : refs) args[r.first] = r.second;
    // out starts unset, so a handler that writes nothing returns an unset value.
    Set_Unset(&out);
    h(&out, args, cells);
    return out;
}

// These pass a count equal to the number of fixed arguments, so no refinement cell is ever inside
// the count.
Value Call1(Native_Handler h, Value a) { return Call(h, 1, {a}); }
Value Call2(Native_Handler h, Value a, Value b) { return Call(h, 2, {a, b}); }

// Documented positions of the refinement cells.
enum { FIND_PART = 2, FIND_RANGE = 3, FIND_CASE = 5, FIND_ANY = 6, FIND_WITH = 7, FIND_WILD = 8,
       FIND_MATCH = 11, FIND_TAIL = 12, FIND_LAST = 13, FIND_REVERSE = 14 };
// Find calls below pass 15 cells, so FIND_REVERSE at 14 is inside the count. Insert and change
// calls pass 7 cells, 0 to 6, and sort calls pass 10. Find and insert have two fixed arguments at
// 0 and 1, while sort has one, so its first refinement sits at 1.
enum { INSERT_PART = 2, INSERT_RANGE = 3, INSERT_ONLY = 4, INSERT_DUP = 5, INSERT_COUNT = 6 };
enum { SORT_CASE = 1, SORT_SKIP = 2, SORT_SIZE = 3, SORT_COMPARE = 4, SORT_COMPARATOR = 5,
       SORT_PART = 6, SORT_LENGTH = 7, SORT_ALL = 8, SORT_REVERSE = 9 };

// Each pixel is one position of four bytes, so a 2x3 image has length 6 and a 2x2 image holds 16
// bytes.
Value Image(int w, int h) { Value v; Set_Image(&v, w, h); return v; }

}  // namespace

TEST_F(SeriesNatives, IndexMovementClampsEveryOffset) {
    Value b = Src("[1 2 3]");
    Value at1 = b;
    at1.index = 1;
    // Each case gives the expected index after the call. skip moves from the current index and is
    // clamped to 0..length: from index 1, skip -5 gives -4 and becomes 0, and skip 10 gives 11 and
    // becomes 3. The INT64 limits must clamp the same way without wrapping. at counts one-based
    // from the head whatever the index, so at 3 lands on index 2, and at 0 and at 1 both land on
    // the head.
    struct { const char *what; Native_Handler h; Value series, arg; int index; } cases[] = {
        {"skip -5", N_skip, at1, I(-5), 0},
        {"skip 10", N_skip, at1, I(10), 3},
        {"skip max", N_skip, at1, I(INT64_MAX), 3},
        {"skip min", N_skip, at1, I(INT64_MIN), 0},
        {"at 0", N_at, at1, I(0), 0},
        {"at 1 is the head, whatever the index", N_at, at1, I(1), 0},
        {"at 3", N_at, b, I(3), 2},
        {"at min", N_at, b, I(INT64_MIN), 0},
        {"at max", N_at, b, I(INT64_MAX), 3},
        {"skip of a 2x3 image", N_skip, Image(2, 3), I(100), 6},
    };
    // Only the index may differ; the result keeps the input's type and series.
    for (auto &c : cases) {
        Value out = Call2(c.h, c.series, c.arg);
        EXPECT_EQ(out.type, c.series.type) << c.what;
        EXPECT_EQ(out.index, c.index) << c.what;
        EXPECT_EQ(out.series, c.series.series) << c.what;
    }
    // a value that is not series-like, or an offset that is not a number, comes back as it is
    EXPECT_EQ(Mold(Call2(N_skip, I(5), I(2))), "5");
    EXPECT_EQ(Call2(N_skip, at1, Src("\"x\"")).index, 1);

    Value tail = b;
    tail.index = 3;
    // next at the tail and back at the head stay where they are rather than leaving 0..3.
    EXPECT_EQ(Call1(N_next, tail).index, 3);
    EXPECT_EQ(Call1(N_back, b).index, 0);
    // Image positions count pixels, 2*3 = 6, not bytes.
    EXPECT_EQ(Call1(N_tail, Image(2, 3)).index, 6);
    EXPECT_EQ(Call1(N_length_q, Image(2, 3)).integer, 6);
    EXPECT_FALSE(Call1(N_empty_q, Image(1, 1)).logic);
    // a position left past the tail by a clear still answers without reading outside
    Value past = b;
    past.index = 7;
    // With three values and an index of 7, length? must give 0 rather than the negative 3-7.
    EXPECT_EQ(Call1(N_length_q, past).integer, 0);
    EXPECT_TRUE(Call1(N_tail_q, past).logic);
    EXPECT_EQ(Call1(N_second, past).type, TYPE_NONE);
}

TEST_F(SeriesNatives, FirstRaisesPastEndOnlyAtTheTail) {
    // The guard is held for the whole test while the calls below are expected to throw Error_Jump
    // and leave their id in Last_Error.
    Error_Trap guard;
    // These are one empty series each of block, paren, string and binary, where the head is also
    // the tail.
    const char *at_tail[] = {"[]", "()", "\"\"", "#{}"};
    for (const char *src : at_tail) {
        Value v = Src(src);
        EXPECT_THROW(Call1(N_first, v), Error_Jump) << src;
        EXPECT_STREQ(Last_Error.id, "past-end") << src;
    }
    Value tail = Src("[1 2]");
    tail.index = 2;
    EXPECT_THROW(Call1(N_first, tail), Error_Jump);
    // Unlike first, second and last on an empty block answer none instead of raising.
    EXPECT_EQ(Call1(N_second, Src("[]")).type, TYPE_NONE);
    EXPECT_EQ(Call1(N_last, Src("[]")).type, TYPE_NONE);
    EXPECT_EQ(Mold(Call1(N_first, Src("(1 2)"))), "1");
    EXPECT_EQ(Mold(Call1(N_first, Src("%file"))), "%file");
}

TEST_F(SeriesNatives, ImagePixelsReadAndWrite) {
    Value img = Image(2, 2);
    for (int i = 0; i < 16; i++) img.image->pixels[i] = (uint8_t)(i + 1);
    // readers count from the index, pick from the first pixel
    Value at1 = img;
    at1.index = 1;
    EXPECT_EQ(Mold(Call1(N_first, at1)), "5.6.7.8");
    EXPECT_EQ(Mold(Call1(N_second, img)), "5.6.7.8");
    EXPECT_EQ(Mold(Call2(N_pick, at1, I(1))), "1.2.3.4");
    // Picks 5 and 0 fall outside the four pixels of the 2x2 image.
    EXPECT_EQ(Call2(N_pick, img, I(5)).type, TYPE_NONE);
    EXPECT_EQ(Call2(N_pick, img, I(0)).type, TYPE_NONE);
    Value at4 = img;
    at4.index = 4;
    // Index 4 is the tail of a four-pixel image. first there answers none rather than raising
    // past-end as blocks do.
    EXPECT_EQ(Call1(N_first, at4).type, TYPE_NONE);

    const uint8_t opaque_pixel[4] = {9, 9, 9, 255};
    // Bytes 12 to 15 are pixel 4, and its last part is set to 255.
    memcpy(img.image->pixels + 12, opaque_pixel, 4);
    Value opaque = Call2(N_pick, img, I(4));
    EXPECT_EQ(opaque.tuple_len, 4) << "a pixel is always four parts";

    // A three-part tuple poked into pixel 1 comes back as given, while the stored pixel reads back
    // with a fourth part of 0.
    Value out = Call(N_poke, 3, {img, I(1), Src("1.2.3")});
    EXPECT_EQ(Mold(out), "1.2.3");
    EXPECT_EQ(Mold(Call2(N_pick, img, I(1))), "1.2.3.0");
    // Poking 0x1FF (511) is expected to set each of the first three parts of pixel 2 to 255 and
    // the fourth to 0.
    Call(N_poke, 3, {img, I(2), I(0x1FF)});
    EXPECT_EQ(Mold(Call2(N_pick, img, I(2))), "255.255.255.0");
    // A string value and position 5 are both refused with none, and the next check shows pixel 2
    // kept its earlier value.
    EXPECT_EQ(Call(N_poke, 3, {img, I(2), Src("\"x\"")}).type, TYPE_NONE);
    EXPECT_EQ(Call(N_poke, 3, {img, I(5), I(1)}).type, TYPE_NONE);
    EXPECT_EQ(Mold(Call2(N_pick, img, I(2))), "255.255.255.0");
}

TEST_F(SeriesNatives, PickAndPokeAtAnyPosition) {
    Value s = Src("\"abc\"");
    int64_t far[] = {INT64_MIN, -1, 0, 4, INT64_MAX};
    // Positions outside 1..3, including both INT64 limits, must answer none for string, block and
    // tuple alike. A refused poke leaves the string as it was.
    for (int64_t n : far) {
        EXPECT_EQ(Call2(N_pick, s, I(n)).type, TYPE_NONE) << n;
        EXPECT_EQ(Call(N_poke, 3, {s, I(n), Src("#\"X\"")}).type, TYPE_NONE) << n;
        EXPECT_EQ(Call2(N_pick, Src("[a b c]"), I(n)).type, TYPE_NONE) << n;
        EXPECT_EQ(Call2(N_pick, Src("1.2.3"), I(n)).type, TYPE_NONE) << n;
    }
    EXPECT_EQ(Mold(s), "\"abc\"");
    // a logic position: a string reads false as 0 (nothing), a binary as 2
    EXPECT_EQ(Call(N_poke, 3, {s, L(false), I('X')}).type, TYPE_NONE);
    // True reads as position 1 in a string. 0x158 has low byte 0x58, the code of X, which is the
    // char the string is expected to hold there afterward.
    Call(N_poke, 3, {s, L(true), I(0x158)});
    EXPECT_EQ(Mold(s), "\"Xbc\"");
    Value bin = Src("#{010203}");
    // For the binary, false selects position 2, so its middle byte 02 becomes FF.
    Call(N_poke, 3, {bin, L(false), I(255)});
    EXPECT_EQ(std::string((const char *)bin.series->data.bytes, 3), "\x01\xFF\x03");
    // pick counts from the value's index
    Value b = Src("[a b c]");
    b.index = 1;
    // From index 1, pick 2 is the third value overall, and pick 3 would be a fourth value the
    // block does not have.
    EXPECT_EQ(Mold(Call2(N_pick, b, I(2))), "c");
    EXPECT_EQ(Call2(N_pick, b, I(3)).type, TYPE_NONE);
    Call(N_poke, 3, {b, I(2), I(7)});
    // The poke changed the shared series, so molding from index 0 shows the whole block with 7 at
    // its end.
    b.index = 0;
    EXPECT_EQ(Mold(b), "[a b 7]");
}

TEST_F(SeriesNatives, RefinementCellsPastTheCountAreIgnored) {
    // the registration spec passes only the fixed arguments; stale cells after them
    // must not switch refinements on
    Value found = Call(N_find, 2, {Src("\"abcd\""), Src("\"b\"")}, {{FIND_TAIL, L(true)}, {FIND_LAST, L(true)}});
    EXPECT_EQ(found.index, 1);
    Value b = Src("[1 2]");
    // Without the ignored /only, the block [x] is spliced in as the word x, and without /dup it is
    // inserted once.
    Call(N_insert, 2, {b, Src("[x]")}, {{INSERT_DUP, L(true)}, {INSERT_COUNT, I(3)}, {INSERT_ONLY, L(true)}});
    EXPECT_EQ(Mold(b), "[x 1 2]");
    // Cells 1 and 2 of copy are its /part flag and length, as the table in HugeAndNegativeCounts
    // uses them. The full "abcdef" shows they were skipped with a count of 1.
    Value copied = Call(N_copy, 1, {Src("\"abcdef\"")}, {{1, L(true)}, {2, I(2)}});
    EXPECT_EQ(Mold(copied), "\"abcdef\"");
    Value sorted = Call(N_sort, 1, {Src("[2 3 1]")}, {{SORT_REVERSE, L(true)}});
    // An ascending result shows the reverse cell at 9 was skipped.
    EXPECT_EQ(Mold(sorted), "[1 2 3]");
    // a flag counts only as a logic true
    Value not_flag = Call(N_find, 15, {Src("\"abcd\""), Src("\"b\"")}, {{FIND_TAIL, I(1)}});
    EXPECT_EQ(not_flag.index, 1);
}

TEST_F(SeriesNatives, SeriesChangedThroughItself) {
    Value b = Src("[1 2]");
    // The appended values are the two the block had before the call, giving four values in all.
    Call2(N_append, b, b);
    EXPECT_EQ(Mold(b), "[1 2 1 2]");
    Value c = Src("[1 2]");
    // Inserting a block into itself at its head returns the position just after the inserted copy,
    // index 2.
    Value at_end = Call(N_insert, 7, {c, c});
    EXPECT_EQ(Mold(c), "[1 2 1 2]");
    EXPECT_EQ(at_end.index, 2);
    Value d = Src("[1 2 3]");
    Call(N_change, 7, {d, d}, {{INSERT_DUP, L(true)}, {INSERT_COUNT, I(2)}});
    EXPECT_EQ(Mold(d), "[1 2 3 1 2 3 3]");
    Value s = Src("\"ab\"");
    Call2(N_append, s, s);
    EXPECT_EQ(Mold(s), "\"abab\"");
    Value t = Src("\"ab\"");
    Value t1 = t;
    t1.index = 1;
    // t1 and t share one series, so "ab" goes in at index 1, between a and b, giving "aabb".
    Call(N_insert, 7, {t1, t});
    EXPECT_EQ(Mold(t), "\"aabb\"");
}

TEST_F(SeriesNatives, HugeAndNegativeCounts) {
    Value b = Src("[1 2 3]");
    // counts below 1 insert nothing and leave the position where it was
    for (int64_t n : {(int64_t)0, (int64_t)-5, INT64_MIN}) {
        Value out = Call(N_insert, 7, {b, I(9)}, {{INSERT_DUP, L(true)}, {INSERT_COUNT, I(n)}});
        EXPECT_EQ(out.index, 0);
    }
    EXPECT_EQ(Mold(b), "[1 2 3]");
    {
        Error_Trap guard;
        // A count of INT64_MAX raises out-of-range instead of inserting.
        EXPECT_THROW(Call(N_insert, 7, {b, I(9)}, {{INSERT_DUP, L(true)}, {INSERT_COUNT, I(INT64_MAX)}}), Error_Jump);
        EXPECT_STREQ(Last_Error.id, "out-of-range");
        Value s = Src("\"ab\"");
        // INT32_MAX copies of three chars also raise, and the string must still be "ab" after the
        // error.
        EXPECT_THROW(Call(N_insert, 7, {s, Src("\"xyz\"")}, {{INSERT_DUP, L(true)}, {INSERT_COUNT, I(INT32_MAX)}}),
                     Error_Jump);
        EXPECT_EQ(Mold(s), "\"ab\"");
    }
    EXPECT_EQ(Mold(b), "[1 2 3]");
    // parts are cut at the tail, negative parts count as nothing
    struct { const char *what; Native_Handler h; int cells; int flag; int64_t n; const char *result, *series; } cases[] = {
        {"remove/part max", N_remove, 3, 1, INT64_MAX, "\"\"", "\"\""},
        {"remove/part -3", N_remove, 3, 1, -3, "\"abc\"", "\"abc\""},
        {"copy/part max", N_copy, 4, 1, INT64_MAX, "\"abc\"", "\"abc\""},
        {"copy/part min", N_copy, 4, 1, INT64_MIN, "\"\"", "\"abc\""},
        {"change/part max", N_change, 7, INSERT_PART, INT64_MAX, "\"\"", "\"X\""},
        {"reverse/part max", N_reverse, 3, 1, INT64_MAX, "\"cba\"", "\"cba\""},
        {"reverse/part -1", N_reverse, 3, 1, -1, "\"abc\"", "\"abc\""},
    };
    // Each case sets the flag cell to true and the next cell to n. result is the molded return and
    // series is the string afterward. remove/part max removes all three chars, copy/part min
    // copies nothing, change/part max replaces all of "abc" with "X" and returns the empty
    // position after it, and reverse/part -1 changes nothing.
    for (auto &c : cases) {
        // the second cell is the new value of change; the others overwrite it with their flag
        Value s = Src("\"abc\"");
        Value out = Call(c.h, c.cells, {s, Src("\"X\"")}, {{c.flag, L(true)}, {c.flag + 1, I(c.n)}});
        EXPECT_EQ(Mold(out), c.result) << c.what;
        EXPECT_EQ(Mold(s), c.series) << c.what;
    }
    // "a" is at the head, yet a /part range of -4 leaves nothing to search, so find answers none.
    Value part = Call(N_find, 15, {Src("\"abcd\""), Src("#\"a\"")}, {{FIND_PART, L(true)}, {FIND_RANGE, I(-4)}});
    EXPECT_EQ(part.type, TYPE_NONE);
}

TEST_F(SeriesNatives, FindWildcards) {
    struct { const char *text, *pattern; int extra; const char *wild; const char *result; } cases[] = {
        {"abcde", "b*d", FIND_ANY, nullptr, "\"bcde\""},
        {"abcde", "b*d", FIND_TAIL, nullptr, "\"e\""},
        {"abc", "c?", FIND_MATCH, nullptr, "none"},
        {"abc", "a?", FIND_MATCH, nullptr, "\"c\""},
        {"abcde", "a*", FIND_MATCH, nullptr, "\"bcde\""},   // the star takes as little as it can
        {"abcde", "*e", FIND_MATCH, nullptr, "\"\""},
        {"abcde", "b**", FIND_TAIL, nullptr, "\"cde\""},
        {"abcde", "x*", FIND_ANY, nullptr, "none"},
        {"ab", "ab*", FIND_TAIL, nullptr, "\"\""},          // the text runs out on a trailing star
        {"ab", "ab?", FIND_ANY, nullptr, "none"},
        {"aXbc", "a?b", FIND_ANY, nullptr, "\"aXbc\""},
        {"ABC", "b*", FIND_ANY, nullptr, "\"BC\""},
        {"a*c", "a%c", FIND_WITH, "%", "\"a*c\""},       // /with names its own wildcards
        {"a*c", "a?c", FIND_WITH, "%", "none"},           // ... and ? is then an ordinary char
        {"abc", "a*c", FIND_WITH, "", "\"abc\""},
    };
    // Unless extra is FIND_WITH, /any is switched on together with the extra refinement. With
    // FIND_WITH, /any stays off and the wild string goes in the FIND_WILD cell. /any returns the
    // match start, /tail the position after the match, and /match needs the match at the current
    // position. So "c?" fails on "abc", while "a?" matches "ab" and returns "c".
    for (auto &c : cases) {
        Value text = Src(("\"" + std::string(c.text) + "\"").c_str());
        Value pattern;
        Set_String(&pattern, c.pattern);
        Value wild;
        if (c.wild) Set_String(&wild, c.wild);
        Value out = c.extra == FIND_WITH
                        ? Call(N_find, 15, {text, pattern}, {{FIND_WITH, L(true)}, {FIND_WILD, wild}})
                        : Call(N_find, 15, {text, pattern}, {{FIND_ANY, L(true)}, {c.extra, L(true)}});
        EXPECT_EQ(Mold(out), c.result) << c.text << " " << c.pattern;
    }
    // /case makes letters exact in patterns too
    Value text = Src("\"ABC\""), pat = Src("\"b*\"");
    // With /case, lowercase b no longer matches B, so the search that found "BC" finds nothing.
    EXPECT_EQ(Call(N_find, 15, {text, pat}, {{FIND_ANY, L(true)}, {FIND_CASE, L(true)}}).type, TYPE_NONE);
    // /reverse turns wildcards off
    Value star = Src("\"xa*b\"");
    // Index 4 is the tail of "xa*b". Searching backward for "*" stops at index 2, where the star
    // itself stands.
    star.index = 4;
    Value rev = Call(N_find, 15, {star, Src("\"*\"")}, {{FIND_ANY, L(true)}, {FIND_REVERSE, L(true)}});
    EXPECT_EQ(rev.index, 2) << "the star is looked for as a char";
}

TEST_F(SeriesNatives, FindBackwardAndLast) {
    Value banana = Src("\"banana\"");
    // Index 6 is the tail of "banana", whose a's sit at 1, 3 and 5.
    banana.index = 6;
    Value a = Src("#\"a\"");
    // Backward from the tail the nearest a is at 5. With /last added the result is 1, the a
    // farthest back.
    EXPECT_EQ(Call(N_find, 15, {banana, a}, {{FIND_REVERSE, L(true)}}).index, 5);
    EXPECT_EQ(Call(N_find, 15, {banana, a}, {{FIND_REVERSE, L(true)}, {FIND_LAST, L(true)}}).index, 1);
    // "AN" matches "an" at 3..4 regardless of case, and /tail returns the position after it, 5.
    EXPECT_EQ(Call(N_find, 15, {banana, Src("\"AN\"")}, {{FIND_REVERSE, L(true)}, {FIND_TAIL, L(true)}}).index, 5);
    banana.index = 0;
    // Forward /last gives the final a at 5. For "na" at 4..5, /tail gives 6, the tail.
    EXPECT_EQ(Call(N_find, 15, {banana, a}, {{FIND_LAST, L(true)}}).index, 5);
    EXPECT_EQ(Call(N_find, 15, {banana, Src("\"na\"")}, {{FIND_LAST, L(true)}, {FIND_TAIL, L(true)}}).index, 6);
    // At the head there is nothing behind to search.
    EXPECT_EQ(Call(N_find, 15, {banana, a}, {{FIND_REVERSE, L(true)}}).type, TYPE_NONE);
    Value blk = Src("[1 2 1 2 3]");
    blk.index = 5;
    // [1 2] occurs at 0 and 2. Backward from the tail finds 2 first and /last takes 0, while
    // forward /last gives 2.
    EXPECT_EQ(Call(N_find, 15, {blk, Src("[1 2]")}, {{FIND_REVERSE, L(true)}}).index, 2);
    EXPECT_EQ(Call(N_find, 15, {blk, Src("[1 2]")}, {{FIND_REVERSE, L(true)}, {FIND_LAST, L(true)}}).index, 0);
    blk.index = 0;
    EXPECT_EQ(Call(N_find, 15, {blk, Src("[1 2]")}, {{FIND_LAST, L(true)}}).index, 2);
    // a binary is searched backward for bytes, forward only for bitsets
    Value bin = Src("#{0102030201}");
    bin.index = 5;
    // The bytes are 01 02 03 02 01, and from the tail at 5 the nearest 02 is at index 3.
    EXPECT_EQ(Call(N_find, 15, {bin, I(2)}, {{FIND_REVERSE, L(true)}}).index, 3);
    bin.index = 0;
    EXPECT_EQ(Call2(N_find, bin, I(2)).type, TYPE_NONE);
}

TEST_F(SeriesNatives, SortIsStableInBothDirections) {
    // 600 records of [key serial] with only seven distinct keys
    Value b;
    Set_Block(&b);
    for (int i = 0; i < 600; i++) {
        // 37 mod 7 is 2, so the key is 2i mod 7 and runs 0 2 4 6 1 3 5 before repeating. Across
        // 600 records, five keys appear 86 times and two appear 85 times.
        Value key = I((i * 37) % 7), serial = I(i);
        Append_Value(b.series, &key);
        Append_Value(b.series, &serial);
    }
    for (bool reverse : {false, true}) {
        // Copying with four cells and no flags keeps b unsorted for the second pass.
        Value copy = Call(N_copy, 4, {b});
        // /skip 2 sorts two-value records by their first value. Reverse is off in one pass and on
        // in the other.
        Call(N_sort, 10, {copy}, {{SORT_SKIP, L(true)}, {SORT_SIZE, I(2)}, {SORT_REVERSE, L(reverse)}});
        Series *s = copy.series;
        for (int r = 1; r < 600; r++) {
            // Record r starts at cell 2r, and each neighbouring pair is checked. Equal keys must
            // keep ascending serials even in reverse, so reverse is not the ascending result
            // turned around.
            int64_t k0 = Cell_At(s, 2 * r - 2)->integer, k1 = Cell_At(s, 2 * r)->integer;
            int64_t n0 = Cell_At(s, 2 * r - 1)->integer, n1 = Cell_At(s, 2 * r + 1)->integer;
            ASSERT_TRUE(reverse ? k0 >= k1 : k0 <= k1) << "record " << r;
            if (k0 == k1) ASSERT_LT(n0, n1) << "equal keys keep their order, record " << r;
            // Since each key is serial*37 mod 7, this catches a key parted from its serial.
            ASSERT_EQ((n1 * 37) % 7, k1) << "records move whole";
        }
    }
}

TEST_F(SeriesNatives, SortRunLimits) {
    // /part with length 3 sorts only the first three values. From index 1 a length of 100 is cut
    // at the four remaining values, and -2 sorts nothing. With /skip 2 the trailing 2 is a partial
    // record left in place, size 5 exceeds the four values so nothing moves, and size 1 acts as a
    // plain sort.
    struct { const char *src; int index; std::initializer_list<std::pair<int, Value>> refs; const char *result; } cases[] = {
        {"[5 4 3 2 1]", 0, {{SORT_PART, L(true)}, {SORT_LENGTH, I(3)}}, "[3 4 5 2 1]"},
        {"[5 4 3 2 1]", 1, {{SORT_PART, L(true)}, {SORT_LENGTH, I(100)}}, "[5 1 2 3 4]"},
        {"[5 4 3 2 1]", 0, {{SORT_PART, L(true)}, {SORT_LENGTH, I(-2)}}, "[5 4 3 2 1]"},
        {"[3 c 1 a 2]", 0, {{SORT_SKIP, L(true)}, {SORT_SIZE, I(2)}}, "[1 a 3 c 2]"},
        {"[3 c 1 a]", 0, {{SORT_SKIP, L(true)}, {SORT_SIZE, I(5)}}, "[3 c 1 a]"},
        {"[3 2 1]", 0, {{SORT_SKIP, L(true)}, {SORT_SIZE, I(1)}}, "[1 2 3]"},
        {"[1 b 2 a]", 0, {{SORT_SKIP, L(true)}, {SORT_SIZE, I(2)}, {SORT_COMPARE, L(true)}, {SORT_COMPARATOR, I(2)}},
         "[2 a 1 b]"},
        {"[1 b 2 a]", 0, {{SORT_SKIP, L(true)}, {SORT_SIZE, I(2)}, {SORT_COMPARE, L(true)}, {SORT_COMPARATOR, I(9)}},
         "[2 a 1 b]"},
        {"[\"b\" \"A\" \"a\"]", 0, {}, "[\"A\" \"a\" \"b\"]"},
        {"[\"b\" \"a\" \"A\"]", 0, {{SORT_CASE, L(true)}}, "[\"A\" \"a\" \"b\"]"},
        {"[\"ab\" \"a\" \"AB\"]", 0, {}, "[\"a\" \"ab\" \"AB\"]"},
        {"[3 \"a\" 1 #\"x\"]", 0, {{SORT_ALL, L(true)}}, "[1 3 #\"x\" \"a\"]"},
        {"[3 1 2]", 0, {{SORT_COMPARE, L(true)}, {SORT_COMPARATOR, Src("[x]")}}, "[1 2 3]"},
    };
    // A comparator integer picks the record field compared: 2 orders by the words, and 9, past the
    // record size, gives the same order. Strings compare without case by default and stably, so
    // "A" stays before "a" and "ab" before "AB" as in the input. /case puts "A" first, /all
    // expects integers, then char, then string, and a block comparator [x] still gives ascending
    // order.
    for (auto &c : cases) {
        Value b = Src(c.src);
        Value at = b;
        at.index = c.index;
        Value out = Call(N_sort, 10, {at}, c.refs);
        // The returned index stays where the sort started.
        EXPECT_EQ(out.index, c.index) << c.src;
        EXPECT_EQ(Mold(b), c.result) << c.src;
    }
}

TEST_F(SeriesNatives, SetsOfBitsets) {
    auto bits = [](std::initializer_list<int> codes) {
        Series *s = Make_Series(KIND_BYTES, 32);
        Set_Series_Length(s, 32);
        memset(s->data.bytes, 0, 32);
        // Code c is bit c%8 of byte c/8, low bit first. Code 0 is the low bit of byte 0 and 255
        // the top bit of byte 31, so 32 bytes cover all 256 codes.
        for (int c : codes) s->data.bytes[c / 8] |= (uint8_t)(1 << (c % 8));
        Value v;
        Set_Series(&v, TYPE_BITSET, s, 0);
        return v;
    };
    // a and b share only 'b', while 0 and 255 put set bits at both ends of the 32 bytes.
    Value a = bits({'a', 'b', 255}), b = bits({'b', 'c', 0});
    struct { Native_Handler h; std::initializer_list<int> expect; } cases[] = {
        {N_union, {0, 'a', 'b', 'c', 255}},
        {N_intersect, {'b'}},
        {N_exclude, {'a', 255}},
        {N_difference, {'a', 255}},
    };
    for (auto &c : cases) {
        Value out = Call2(c.h, a, b);
        ASSERT_EQ(out.type, TYPE_BITSET);
        EXPECT_NE(out.series, a.series) << "a new bitset";
        Value want = bits(c.expect);
        // Each result is compared byte for byte with a bitset built from the expected codes.
        EXPECT_EQ(memcmp(out.series->data.bytes, want.series->data.bytes, 32), 0);
    }
    // Rebuilding a from the same codes and comparing checks that no operation wrote into its first
    // argument.
    Value again = bits({'a', 'b', 255});
    EXPECT_EQ(memcmp(a.series->data.bytes, again.series->data.bytes, 32), 0) << "arguments unchanged";
    // a block with a bitset is no pair of sets: the first comes back
    Value blk = Src("[1]");
    // In either order the result is the first argument's own series.
    EXPECT_EQ(Call2(N_union, blk, a).series, blk.series);
    EXPECT_EQ(Call2(N_union, a, blk).series, a.series);
}
