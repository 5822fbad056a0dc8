// The terminal console's test for an entry that goes on under the continuation prompt: a
// block, paren, braced string or binary left open, read the way the scanner reads them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "core/memory.h"
#include "core/value.h"
#include "eval/eval.h"
#include "host/console.h"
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

// A Ctrl-C taken just before input starts to wait (while the native was being called) ends
// the wait at once instead of being slept through until the next key. Run in a child process
// with an empty pipe for standard input, so a wait that does not end shows as a timeout.
TEST(Console, PendingInterruptEndsInputWait) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        dup2(fds[0], STDIN_FILENO);  // the write end stays open: nothing comes, no end of input
        alarm(5);                    // a wait that is not ended is killed here
        Mem_Init();
        Request_Interrupt();
        Value out;
        Set_Integer(&out, 1);
        Host_Read_Line(&out, nullptr, 0);
        _exit(out.type == TYPE_NONE ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "input kept waiting after the Ctrl-C";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
