// struct! layout against the C compiler: each field spec is laid out by the foreign-function
// room and compared with offsetof and sizeof of the same struct in the test fixture library.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "ffi/struct.h"
#include "tests/ffi/fixture.h"
#include "text/scan.h"

namespace {

// A case holds a field spec in source text, the compiler's offset for each field in spec order,
// and the compiler's size of the whole struct.
struct Layout_Case {
    const char *spec;
    std::vector<size_t> offsets;
    size_t size;
};

// The fixture's structs with their field specs; offsets and sizes come from the compiler.
const Layout_Case Layout_Cases[] = {
    {"x [int] y [integer!]", {offsetof(Fixture_Point, x), offsetof(Fixture_Point, y)}, sizeof(Fixture_Point)},
    {"tag [char] value [double] count [integer!] name [string] big [long] ratio [float] flag [char]",
     {offsetof(Fixture_Record, tag), offsetof(Fixture_Record, value), offsetof(Fixture_Record, count),
      offsetof(Fixture_Record, name), offsetof(Fixture_Record, big), offsetof(Fixture_Record, ratio),
      offsetof(Fixture_Record, flag)},
     sizeof(Fixture_Record)},
    {"id [int] next [struct!]", {offsetof(Fixture_Node, id), offsetof(Fixture_Node, next)}, sizeof(Fixture_Node)},
    {"lead [char] inner [struct [x [int] y [int]]] tail [char] pair [pair] where [pointer] logic [logic]",
     {offsetof(Fixture_Outer, lead), offsetof(Fixture_Outer, inner), offsetof(Fixture_Outer, tail),
      offsetof(Fixture_Outer, pair), offsetof(Fixture_Outer, where), offsetof(Fixture_Outer, logic)},
     sizeof(Fixture_Outer)},
    {"a [char] b [int] c [double]", {offsetof(Fixture_Mixed, a), offsetof(Fixture_Mixed, b), offsetof(Fixture_Mixed, c)},
     sizeof(Fixture_Mixed)},
    {"a [char] b [short] c [] d [int64] e [byte]",
     {offsetof(Fixture_Unknown, a), offsetof(Fixture_Unknown, b), offsetof(Fixture_Unknown, c),
      offsetof(Fixture_Unknown, d), offsetof(Fixture_Unknown, e)},
     sizeof(Fixture_Unknown)},
    {"a [char] b [char] c [char]", {offsetof(Fixture_Three, a), offsetof(Fixture_Three, b), offsetof(Fixture_Three, c)},
     sizeof(Fixture_Three)},
    {"a [int] b [float] c [int]", {offsetof(Fixture_Twelve, a), offsetof(Fixture_Twelve, b), offsetof(Fixture_Twelve, c)},
     sizeof(Fixture_Twelve)},
    {"a [long] b [double] c [char]",
     {offsetof(Fixture_Twenty_Four, a), offsetof(Fixture_Twenty_Four, b), offsetof(Fixture_Twenty_Four, c)},
     sizeof(Fixture_Twenty_Four)},
    {"tag [uint8] small [uint16] name [char 5] count [uint32] nums [int 3] big [uint64] xs [double 2] tail [char]",
     {offsetof(Fixture_Arrays, tag), offsetof(Fixture_Arrays, small), offsetof(Fixture_Arrays, name),
      offsetof(Fixture_Arrays, count), offsetof(Fixture_Arrays, nums), offsetof(Fixture_Arrays, big),
      offsetof(Fixture_Arrays, xs), offsetof(Fixture_Arrays, tail)},
     sizeof(Fixture_Arrays)},
};

// Both Root_Context and Current_Context are set to one fresh empty context before each test, after
// memory is initialised.
class FfiLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mem_Init();
        Root_Context = Current_Context = Make_Context(nullptr);
    }
};

// For each spec, the source text is scanned into a value and Build_Struct lays it out. The field
// count, each field offset and the total size are then compared with the compiler's figures.
// SCOPED_TRACE names the spec in any failure.
TEST_F(FfiLayoutTest, FieldOffsetsAndSizesMatchTheCCompiler) {
    for (const Layout_Case &c : Layout_Cases) {
        SCOPED_TRACE(c.spec);
        Value spec;
        Scan_Source(&spec, c.spec, strlen(c.spec));
        Foreign_Record *r = Build_Struct(&spec);
        // An ASSERT is used here so that a wrong field count stops the case before the loop below
        // indexes fields that may not exist.
        ASSERT_EQ((size_t)r->field_count, c.offsets.size());
        // Offsets are compared in spec order, so a record that reorders fields fails here even if
        // its size matches.
        for (size_t i = 0; i < c.offsets.size(); i++) EXPECT_EQ((size_t)r->fields[i].offset, c.offsets[i]) << i;
        EXPECT_EQ((size_t)r->size, c.size);
    }
}

}  // namespace
