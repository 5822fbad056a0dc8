// The image codec against hostile input: every input the fuzzer once failed on and its
// minimised corpus (for the decoder and for the PNG write and read round trip) are replayed,
// plus the size limits that keep width x height x 4 from overflowing.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/memory.h"
#include "tests/fuzz/image/png_round_trip.h"
#include "view/codec.h"

namespace {

typedef std::vector<uint8_t> Bytes;

std::string Fuzz_Folder(const char *name) {
    std::string dir = __FILE__;
    return dir.substr(0, dir.rfind("/unit/")) + "/fuzz/image/" + name;
}

// Runs check on every file of a folder; returns the number of files.
int Replay_Folder(const std::string &dir, const std::function<void(const Bytes &, const char *)> &check) {
    DIR *d = opendir(dir.c_str());
    if (!d) return 0;
    int files = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream f(dir + "/" + e->d_name, std::ios::binary);
        Bytes in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        check(in, e->d_name);
        files++;
    }
    closedir(d);
    return files;
}

class Image_Codec : public ::testing::Test {
  protected:
    // the fuzzer ran with this limit: headers stating bigger images give no image
    void SetUp() override {
        Mem_Init();
        saved_limit = Image_Pixel_Limit;
        Image_Pixel_Limit = 1 << 18;
    }
    void TearDown() override { Image_Pixel_Limit = saved_limit; }
    int64_t saved_limit;
};

void Check_Decode(const Bytes &in, const char *name) {
    Image_Record *img = Decode_Image_Record(in.data(), in.size());
    if (!img) return;
    EXPECT_GE(img->width, 1) << name;
    EXPECT_GE(img->height, 1) << name;
    EXPECT_LE((int64_t)img->width * img->height, Image_Pixel_Limit) << name;
}

TEST_F(Image_Codec, DecodeFuzzRegressionsAndCorpus) {
    Replay_Folder(Fuzz_Folder("decode-regressions"), Check_Decode);
    EXPECT_GT(Replay_Folder(Fuzz_Folder("decode-corpus"), Check_Decode), 100);
}

TEST_F(Image_Codec, PngRoundTripFuzzRegressionsAndCorpus) {
    auto check = [](const Bytes &in, const char *name) { EXPECT_TRUE(Png_Round_Trip(in.data(), in.size())) << name; };
    Replay_Folder(Fuzz_Folder("png-regressions"), check);
    EXPECT_GT(Replay_Folder(Fuzz_Folder("png-corpus"), check), 20);
}

// Huffman tables whose code counts add up past 256 would make the decoder write past its
// table: such a JPEG only gets the header fallback (here a 3 x 2 blank image).
TEST_F(Image_Codec, JpegWithOversizedHuffmanTableGetsOnlyTheHeaderSize) {
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x03, 0x01, 0x01, 0x11, 0x00,
                  0xFF, 0xC4, 0x00, 0x13, 0x00};
    for (int i = 0; i < 16; i++) jpeg.push_back(0xFF);
    jpeg.insert(jpeg.end(), 64, 0x01);
    Image_Record *img = Decode_Image_Record(jpeg.data(), jpeg.size());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 3);
    EXPECT_EQ(img->height, 2);
    for (int i = 0; i < 3 * 2 * 4; i++) EXPECT_EQ(img->pixels[i], 0);
}

TEST_F(Image_Codec, SizeLimits) {
    Image_Pixel_Limit = (int64_t)1 << 28;  // the interpreter's own limit
    struct Case {
        int64_t w, h;
        bool allowed;
    } cases[] = {{0, 0, true}, {-5, 7, true}, {16384, 16384, true}, {16384, 16385, false},
                 {1 << 20, 1, true},    {(1 << 20) + 1, 1, false}, {INT64_MAX, INT64_MAX, false},
                 {INT64_MIN, 3, true}};
    for (const Case &c : cases) {
        EXPECT_EQ(Image_Size_Allowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
        if (!c.allowed) EXPECT_EQ(Image_Try_New(c.w, c.h), nullptr) << c.w << "x" << c.h;
    }
}

}  // namespace
