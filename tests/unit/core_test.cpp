// Core values, series, contexts and the intern table: what scripts cannot observe directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/context.h"
#include "core/image.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "core/value.h"

namespace {

// Mem_Init runs before each test, so tests do not see each other's contexts or interned names.
struct Core : ::testing::Test {
    void SetUp() override { Mem_Init(); }
};

// A Value cell must stay 16 bytes. Filling it with 0xab first exposes any byte that Set_None
// leaves unwritten.
TEST_F(Core, ValueCellIsCompactAndConstructorsClear) {
    EXPECT_EQ(sizeof(Value), 16u);
    Value v;
    memset(&v, 0xab, sizeof v);
    Set_None(&v);
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&v);
    for (size_t i = 0; i < sizeof v; i++) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

// Pairs and dates keep every part, in the cell or in a record, at the edges of what fits.
TEST_F(Core, PairsAndDatesKeepEveryPart) {
    // Components that fit in int32 stay in the cell, and anything larger is boxed. For example,
    // INT32_MAX + 1 by 0 must come back whole and with VALUE_BOXED set.
    const int64_t pairs[][2] = {{0, 0}, {INT32_MAX, INT32_MIN}, {(int64_t)INT32_MAX + 1, 0},
                                {0, (int64_t)INT32_MIN - 1}, {INT64_MAX, INT64_MIN}, {-5, 7}};
    for (const auto &p : pairs) {
        Value v;
        memset(&v, 0xab, sizeof v);
        Set_Pair(&v, p[0], p[1]);
        EXPECT_EQ(v.type, TYPE_PAIR);
        EXPECT_EQ(Pair_X(&v), p[0]);
        EXPECT_EQ(Pair_Y(&v), p[1]);
        // The flag is checked against a round trip through int32: a component fits only if casting
        // leaves it unchanged.
        bool fits = p[0] == (int32_t)p[0] && p[1] == (int32_t)p[1];
        EXPECT_EQ((v.flags & VALUE_BOXED) == 0, fits) << p[0] << "x" << p[1];
    }
    // These rows sit at and just past the widths given in their comments, so both the in-cell and
    // the out-of-cell forms are exercised.
    const Date_Parts dates[] = {
        {0, 0, 0, 0},
        {INT32_MIN, 86399, 999999999, -32768},
        {INT32_MAX, 131071, (1 << 30) - 1, 32767},
        {(int64_t)INT32_MAX + 1, 0, 0, 0},   // day past 32 bits
        {-1, 131072, 0, 0},                  // seconds past 17 bits
        {5, -1, 0, 0},                       // negative seconds
        {5, 10, 0, 32768},                   // zone past 16 bits
        {5, 10, 0, INT32_MIN},
        {-719468, INT64_MAX, INT32_MAX, INT32_MAX},
    };
    for (const Date_Parts &d : dates) {
        // Each date is stored both with and without a time, and the flag must come back unchanged
        // independently of the parts.
        for (bool has_time : {false, true}) {
            Value v;
            memset(&v, 0xab, sizeof v);
            Set_Date(&v, d, has_time);
            Date_Parts back = Date_Of(&v);
            EXPECT_EQ(v.type, TYPE_DATE);
            EXPECT_EQ(back.day, d.day);
            EXPECT_EQ(back.secs, d.secs);
            EXPECT_EQ(back.nanos, d.nanos);
            EXPECT_EQ(back.zone, d.zone);
            EXPECT_EQ(Date_Has_Time(&v), has_time);
        }
    }
}

// A word cell keeps its spelling, its case-folded symbol and its binding apart.
TEST_F(Core, WordsKeepSpellingSymbolAndBinding) {
    Value a, b;
    Set_Word(&a, TYPE_SET_WORD, "Spelling-Kept");
    Set_Word(&b, TYPE_WORD, "spelling-kept");
    EXPECT_STREQ(Word_Name(&a), "Spelling-Kept");
    EXPECT_STREQ(Word_Name(&b), "spelling-kept");
    // The two spellings differ only in case, so they share one symbol while each keeps its own
    // text.
    EXPECT_EQ(a.sym, b.sym);
    EXPECT_EQ(a.type, TYPE_SET_WORD);
    Context *c = Make_Context(nullptr);
    a.binding = c;
    // Rebinding and retyping the cell must leave its spelling and its symbol untouched.
    a.type = TYPE_GET_WORD;
    EXPECT_STREQ(Word_Name(&a), "Spelling-Kept");
    EXPECT_EQ(a.binding, c);
    EXPECT_EQ(a.sym, b.sym);
    // many spellings: each keeps its own text
    Value w[3000];
    for (int i = 0; i < 3000; i++) Set_Word(&w[i], TYPE_WORD, ("w-" + std::to_string(i)).c_str());
    // Every 97th of the 3000 words is sampled to check that later interning did not overwrite
    // earlier spellings.
    for (int i = 0; i < 3000; i += 97) EXPECT_EQ(Word_Name(&w[i]), "w-" + std::to_string(i));
}

TEST_F(Core, TupleAlphaDecidesLength) {
    Value v;
    // A fourth byte of 255 makes a 3-tuple that still holds 255 in byte 3. A fourth byte of 0
    // makes a true 4-tuple.
    Set_Tuple(&v, 1, 2, 3, 255);
    EXPECT_EQ(v.tuple_len, 3);
    EXPECT_EQ(Tuple_Bytes(&v)[3], 255);
    Set_Tuple(&v, 1, 2, 3, 0);
    EXPECT_EQ(v.tuple_len, 4);
}

// Only none, unset and a false logic are false; the integer 0 counts as true.
TEST_F(Core, TruthRule) {
    Value v;
    Set_None(&v);
    EXPECT_FALSE(Value_Is_True(&v));
    Set_Unset(&v);
    EXPECT_FALSE(Value_Is_True(&v));
    Set_Logic(&v, 0);
    EXPECT_FALSE(Value_Is_True(&v));
    Set_Logic(&v, 7);
    EXPECT_TRUE(Value_Is_True(&v));
    // Any nonzero flag is stored as 1.
    EXPECT_EQ(v.logic, 1);
    Set_Integer(&v, 0);
    EXPECT_TRUE(Value_Is_True(&v));
}

TEST_F(Core, TypeNamesAndDatatypeValues) {
    Value v;
    Set_Datatype(&v, TYPE_BLOCK);
    EXPECT_STREQ(Type_Name(&v), "block!");
    Set_Integer(&v, 1);
    EXPECT_STREQ(Type_Name(&v), "integer!");
    EXPECT_STREQ(Type_Code_Name(TYPE_STRUCT), "struct!");
    // An out-of-range code gives "?" rather than failing.
    EXPECT_STREQ(Type_Code_Name(99), "?");
}

TEST_F(Core, ImageSizeFloorsAtOne) {
    Value v;
    // A zero width is raised to 1, while the height is kept as given.
    Set_Image(&v, 0, 5);
    EXPECT_EQ(v.image->width, 1);
    EXPECT_EQ(v.image->height, 5);
}

// Interning is case-sensitive: identical text gives the same pointer, and text differing in case
// gives another. Symbols are case-folded, so both spellings map to one symbol.
TEST_F(Core, InternIsCaseSensitiveButSymbolsFoldCase) {
    const char *a = Intern_Name("Print");
    const char *b = Intern_Name("print");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Intern_Name("Print"));
    EXPECT_EQ(Symbol_Of_Interned(a), Symbol_Of_Interned(b));
    EXPECT_NE(Symbol_Of("print"), Symbol_Of("prin"));
}

TEST_F(Core, InternTableGrowsAndKeepsEntries) {
    std::vector<const char *> names;
    // The 5000 names force the intern table to grow. A collection then runs before the pointers
    // are checked, so entries must survive both growth and collection.
    for (int i = 0; i < 5000; i++) names.push_back(Intern_Name(("grow-" + std::to_string(i)).c_str()));
    GC_gcollect();
    for (int i = 0; i < 5000; i++) {
        std::string n = "grow-" + std::to_string(i);
        EXPECT_EQ(names[i], Intern_Name(n.c_str()));
        EXPECT_STREQ(names[i], n.c_str());
    }
}

TEST_F(Core, SeriesCapacityRules) {
    // A requested capacity of 0 still yields 1, so the first append fits without growing.
    Series *s = Make_Series(KIND_CELLS, 0);
    EXPECT_EQ(s->capacity, 1);
    Value v;
    Set_Integer(&v, 1);
    Append_Value(s, &v);
    EXPECT_EQ(s->capacity, 1);

    Series *b = Make_Series(KIND_CELLS, 8);
    for (int i = 0; i < 9; i++) {
        Set_Integer(&v, i);
        Append_Value(b, &v);
    }
    // The ninth append into capacity 8 doubles it to 16, and the earlier cells are kept.
    EXPECT_EQ(b->capacity, 16);
    EXPECT_EQ(Cell_At(b, 8)->integer, 8);
}

TEST_F(Core, InsertAndRemoveClampPositions) {
    Series *s = Make_Series(KIND_TEXT, 4);
    Append_Text(s, "bc");
    // Positions are clamped, so -5 inserts at the head and 99 at the tail.
    Insert_Byte_At(s, -5, 'a');
    Insert_Byte_At(s, 99, 'd');
    EXPECT_STREQ(Text_At(s, 0), "abcd");
    // Here the call returns 10 and leaves the text unchanged, because the start lies past the end.
    EXPECT_EQ(Remove_Span(s, 10, 1), 10);  // past the end: nothing happens
    EXPECT_STREQ(Text_At(s, 0), "abcd");
    Remove_Span(s, 2, 100);  // more than remains: through the tail
    EXPECT_STREQ(Text_At(s, 0), "ab");
    // The text terminator must follow the new length after a removal.
    EXPECT_EQ(s->data.bytes[s->length], 0);
    Remove_Span(s, 0, 0);
    EXPECT_EQ(s->length, 2);
}

TEST_F(Core, ValuesShareOneSeries) {
    Value a, b;
    Set_Block(&a);
    for (int i = 1; i <= 5; i++) {
        Value v;
        Set_Integer(&v, i);
        Append_Value(a.series, &v);
    }
    // The copy shares the series and differs only in index. A removal through a is therefore seen
    // through b's index, which now finds 4 where it found 3, while a's own index stays 0.
    b = a;
    b.index = 2;
    EXPECT_EQ(Cell_At(b.series, b.index)->integer, 3);
    Remove_Span(a.series, 0, 1);
    EXPECT_EQ(Cell_At(b.series, b.index)->integer, 4);
    EXPECT_EQ(a.index, 0);
}

TEST_F(Core, ContextLookupIgnoresCaseNewestFirst) {
    Context *c = Make_Context(nullptr);
    Value v;
    Set_Integer(&v, 1);
    Context_Append(c, "print", &v);
    ASSERT_NE(Find_Word(c, "PRINT"), nullptr);
    EXPECT_EQ(Find_Word(c, "PRINT")->integer, 1);
    EXPECT_EQ(Find_Word(nullptr, "print"), nullptr);

    Set_Integer(&v, 10);
    Context_Append(c, "x", &v);
    Set_Integer(&v, 20);
    Context_Append(c, "x", &v);
    // Lookup takes the newest of two entries with the same name.
    EXPECT_EQ(Find_Word(c, "x")->integer, 20);
    Set_Integer(&v, 30);
    Set_Or_Add(c, "X", &v);
    // Set_Or_Add writes into the newest x, found despite its upper-case spelling. Slot 1 keeps 10
    // and slot 2 becomes 30, because slot 0 holds print.
    EXPECT_EQ(c->values[1].integer, 10);
    EXPECT_EQ(c->values[2].integer, 30);
}

TEST_F(Core, ContextGrowthAndHashIndexStayConsistent) {
    Context *c = Make_Context(nullptr);
    Value v;
    for (int i = 0; i < 17; i++) {
        Set_Integer(&v, i);
        Context_Append(c, ("w" + std::to_string(i)).c_str(), &v);
    }
    // Seventeen entries push the capacity to 32.
    EXPECT_EQ(c->capacity, 32);
    for (int i = 0; i < 17; i++) EXPECT_EQ(Find_Word(c, ("W" + std::to_string(i)).c_str())->integer, i);
    // Large contexts: appends, shadowing and truncation keep the index right.
    for (int i = 17; i < 700; i++) {
        Set_Integer(&v, i);
        Context_Append(c, ("w" + std::to_string(i)).c_str(), &v);
    }
    Set_Integer(&v, -5);
    // This shadowing w5 lands in slot 700, after w0 through w699.
    Context_Append(c, "w5", &v);
    EXPECT_EQ(Find_Word(c, "w5")->integer, -5);
    // Truncating to 700 entries drops only the shadow, so the index must again find the older w5
    // with value 5.
    Context_Truncate(c, 700);
    EXPECT_EQ(Find_Word(c, "w5")->integer, 5);
    EXPECT_EQ(Find_Word(c, "w699")->integer, 699);
    EXPECT_EQ(Find_Word(c, "w700"), nullptr);
}

TEST_F(Core, ChainsSearchParentsUntilShadowed) {
    Context *parent = Make_Context(nullptr);
    Context *child = Make_Context(parent);
    Value v;
    Set_Integer(&v, 1);
    Context_Append(parent, "y", &v);
    // The child has no y, so the lookup falls through to the parent and returns the parent's own
    // slot.
    EXPECT_EQ(Find_In_Chain(child, "y"), &parent->values[0]);
    Set_Integer(&v, 2);
    Set_Or_Add(child, "y", &v);
    EXPECT_EQ(Find_In_Chain(child, "y")->integer, 2);
    EXPECT_EQ(Find_In_Chain(child, "nothing"), nullptr);
}

TEST_F(Core, CollectorKeepsReachableAndReclaimsUnreachable) {
    Series *kept = Make_Series(KIND_TEXT, 16);
    Append_Text(kept, "still here");
    size_t before = GC_get_heap_size();
    // None of these 2000 series of 64 KiB are kept, so all of them are collectable.
    for (int i = 0; i < 2000; i++) Make_Series(KIND_BYTES, 64 * 1024);  // 128 MB of garbage
    GC_gcollect();
    EXPECT_STREQ(Text_At(kept, 0), "still here");
    // The garbage did not all stay: the heap is far smaller than what was allocated.
    EXPECT_LT(GC_get_heap_size(), before + 120u * 1024 * 1024);
}

}  // namespace
