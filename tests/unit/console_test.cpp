// The terminal console's test for an entry that goes on under the continuation prompt: a
// block, paren, braced string or binary left open, read the way the scanner reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "host/terminal.h"

namespace {

TEST(Console, TextLeftOpen) {
    static const struct {
        const char *text;
        bool open;
    } cases[] = {
        {"", false},
        {"1 + 2\n", false},
        {"f: func [a] [\n", true},
        {"f: func [a] [\n  a + 1\n]\n", false},
        {"(1 +\n", true},
        {"[[]\n", true},
        {"{one\n", true},
        {"{a {b} c\n", true},
        {"{a {b} c}\n", false},
        {"{a ^} b\n", true},          // an escaped brace does not close
        {"#{00ff\n", true},
        {"print \"[\"\n", false},     // brackets inside strings,
        {"print \"a\n", false},       // an open quoted string alone is closed by the end of the text
        {"[print \"]\n", true},       // ... but hides what follows inside an open block
        {"[print \"a^\"]\"\n", true}, // an escaped quote does not end it
        {"#\"[\" #\"(\"\n", false},   // chars,
        {"#\"^(tab)\" [\n", true},
        {"#\"^\"\" [1]\n", false},
        {"x ; [ (\n", false},         // and comments do not count
        {"[ ; ]\n", true},
        {"] [\n", false},             // a stray closer ends the text for the scanner
        {"[a] ) (\n", false},
    };
    for (const auto &c : cases) EXPECT_EQ(Source_Left_Open(c.text, strlen(c.text)), c.open) << c.text;
}

}  // namespace
