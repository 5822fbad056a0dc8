// The file and process rooms where a script cannot reach: sizes past 4 GB (a sparse file
// stands in for a real one) and whether a child program started at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "core/series.h"
#include "host/natives.h"
#include "io/process.h"

namespace {

struct Io : ::testing::Test {
    std::string dir, big;
    void SetUp() override {
        Mem_Init();
        char pattern[] = "/tmp/tovra-io-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        big = dir + "/big.bin";
        int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "xyz", 3, 0), 3);
        ASSERT_EQ(ftruncate(fd, 5LL * 1024 * 1024 * 1024 + 7), 0);
        close(fd);
    }
    void TearDown() override {
        unlink(big.c_str());
        rmdir(dir.c_str());
    }
    void File_Arg(Value *v, const std::string &path) {
        Set_String(v, path.c_str());
        v->type = TYPE_FILE;
    }
};

TEST_F(Io, SizeOfAFilePastFourGigabytes) {
    Value args[1], out;
    File_Arg(&args[0], big);
    N_size_q(&out, args, 1);
    ASSERT_EQ(out.type, TYPE_INTEGER);
    EXPECT_EQ(out.integer, 5LL * 1024 * 1024 * 1024 + 7);
}

// A file too large for one series reads as none; /part still takes its first bytes.
TEST_F(Io, ReadOfAHugeFile) {
    Value args[8], out;
    for (auto &a : args) Set_None(&a);
    File_Arg(&args[0], big);
    N_read(&out, args, 8);
    EXPECT_EQ(out.type, TYPE_NONE);
    Set_Logic(&args[6], 1);
    Set_Integer(&args[7], 3);
    N_read(&out, args, 8);
    ASSERT_EQ(out.type, TYPE_STRING);
    EXPECT_EQ(std::string((const char *)out.series->data.bytes, (size_t)out.series->length), "xyz");
}

TEST_F(Io, StartDetachedReportsWhetherTheProgramRan) {
    std::string marker = dir + "/started";
    const char *touch[] = {"/usr/bin/touch", marker.c_str(), nullptr};
    EXPECT_TRUE(Start_Detached(touch));
    for (int i = 0; i < 200 && access(marker.c_str(), F_OK) != 0; i++) usleep(10000);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    unlink(marker.c_str());
    const char *missing[] = {"/nonexistent/program", nullptr};
    EXPECT_FALSE(Start_Detached(missing));
}

}  // namespace
