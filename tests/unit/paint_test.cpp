// The screen painters without a display: window gradients, canvases (background, colour,
// gradient, draw block, edge, images, text layout) and push buttons, read back pixel by pixel.
// Text geometry is checked through a recording glyph engine installed in place of Pango, and
// once through the bitmap font the painters fall back to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/context.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/series.h"
#include "text/scan.h"
#include "view/paint.h"

namespace {

// A face from "name: value ..." without evaluation: a paren becomes a nested object, the
// words true and false logic! values; anything else is kept as scanned.
Value Face(const char *source);

void Fill_Object(Context *ctx, Series *s, int32_t from, int32_t to) {
    for (int32_t i = from; i + 1 < to; i += 2) {
        const Value *name = Cell_At(s, i);
        Value v = *Cell_At(s, i + 1);
        if (v.type == TYPE_PAREN) {
            Context *inner = Make_Context(nullptr);
            Fill_Object(inner, v.series, 0, v.series->length);
            Set_Object(&v, inner);
        } else if (v.type == TYPE_WORD && (std::string(Word_Name(&v)) == "true" || std::string(Word_Name(&v)) == "false")) {
            Set_Logic(&v, std::string(Word_Name(&v)) == "true");
        }
        Set_Or_Add(ctx, Word_Name(name), &v);
    }
}

Value Face(const char *source) {
    Value block;
    Scan_Source(&block, source, strlen(source));
    Context *ctx = Make_Context(nullptr);
    Fill_Object(ctx, block.series, 0, block.series->length);
    Value face;
    Set_Object(&face, ctx);
    return face;
}

void Set_Field(Value *face, const char *name, const Value &v) { Set_Or_Add(face->context, name, &v); }

std::string Px(const Image_Record *img, int x, int y) {
    const uint8_t *p = img->pixels + ((size_t)y * img->width + x) * 4;
    return std::to_string(p[0]) + "." + std::to_string(p[1]) + "." + std::to_string(p[2]) +
           (p[3] ? " t" + std::to_string(p[3]) : "");
}

// Every pixel of the rectangle (x1, y1)-(x2, y2) inclusive has this colour.
::testing::AssertionResult Area_Is(const Image_Record *img, int x1, int y1, int x2, int y2, const std::string &c) {
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (Px(img, x, y) != c)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << Px(img, x, y)
                                                     << ", not " << c;
    return ::testing::AssertionSuccess();
}

void Set_Rgba(Image_Record *img, int x, int y, int r, int g, int b, int t) {
    uint8_t *p = img->pixels + ((size_t)y * img->width + x) * 4;
    p[0] = (uint8_t)r, p[1] = (uint8_t)g, p[2] = (uint8_t)b, p[3] = (uint8_t)t;
}

Image_Record *Canvas(const Value &face, int w, int h, int kind = 0, const Value *window = nullptr, int top = 0,
                     int window_height = 0) {
    Image_Record *img = Image_New(w, h);
    Canvas_Paint c = {&face, kind, true, window, top, window_height};
    Paint_Canvas(img, &c);
    return img;
}

// An image whose pixel (x, y) is x.y.7, opaque.
Value Coordinate_Image(int w, int h) {
    Value v;
    Set_Image(&v, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) Set_Rgba(v.image, x, y, x, y, 7, 0);
    return v;
}

// --- the recording glyph engine ------------------------------------------------------------

struct Drawn {
    int x, y;
    std::string text;
    std::string colour;
};
std::vector<Drawn> Calls;

int Fake_Line_Height(const Value *) { return 14; }
void Fake_Measure(const Value *, const char *, int count, int *width, int *height) {
    *width = 10 * count;
    *height = 14;
}
void Fake_Draw(Image_Record *, const Value *, int x, int y, const char *text, int count, Rgb c, const Text_Clip *) {
    Calls.push_back({x, y, std::string(text, (size_t)count),
                     std::to_string(c.r) + "." + std::to_string(c.g) + "." + std::to_string(c.b)});
}
const Glyph_Painter Recorder = {Fake_Line_Height, Fake_Measure, Fake_Draw};

class Paint : public ::testing::Test {
  protected:
    void SetUp() override {
        Mem_Init();
        Calls.clear();
        Install_Glyph_Painter(&Recorder);
    }
    void TearDown() override { Install_Glyph_Painter(nullptr); }
};

// --- window background ------------------------------------------------------------------------

TEST_F(Paint, Window_Gradient_Runs_Over_The_Whole_Client_Height) {
    Value window = Face("effect: [gradient 0x1 0.0.0 255.255.255] color: 9.9.9");
    Image_Record *img = Image_New(4, 256);
    Paint_Window_Background(img, &window, 0, 4, 256, 256);
    for (int y : {0, 1, 100, 254, 255}) {
        std::string c = std::to_string(y) + "." + std::to_string(y) + "." + std::to_string(y);
        EXPECT_TRUE(Area_Is(img, 0, y, 3, y, c));
    }
    // (10 * (255 - u) + 250 * u) / 255 at row 3 of 11: u = 3 * 255 / 10 = 76
    Value window2 = Face("effect: [gradient 10.20.30 250.0.130]");
    Image_Record *small = Image_New(2, 11);
    Paint_Window_Background(small, &window2, 0, 2, 11, 11);
    EXPECT_EQ(Px(small, 1, 3), "81.14.59");
    EXPECT_EQ(Px(small, 0, 10), "250.0.130");
}

TEST_F(Paint, Window_Background_Colour_Default_And_Malformed_Gradients) {
    Image_Record *img = Image_New(6, 4);
    Value plain = Face("size: 6x4");
    Paint_Window_Background(img, &plain, 0, 6, 4, 4);
    EXPECT_TRUE(Area_Is(img, 0, 0, 5, 3, "224.224.224"));
    // only the given width and rows are painted
    Value coloured = Face("color: 1.2.3 effect: [gradient 1x1 5.5.5 gradient]");
    Paint_Window_Background(img, &coloured, 0, 3, 2, 4);
    EXPECT_TRUE(Area_Is(img, 0, 0, 2, 1, "1.2.3"));
    EXPECT_TRUE(Area_Is(img, 3, 0, 5, 3, "224.224.224"));
    EXPECT_TRUE(Area_Is(img, 0, 2, 5, 3, "224.224.224"));
    Paint_Window_Background(img, &coloured, 0, 6, 0, 4);  // no rows: nothing
    EXPECT_EQ(Px(img, 5, 3), "224.224.224");
    // a malformed gradient is passed over and the next one is used
    Value skipped = Face("effect: [gradient 1x1 10.10.10 gradient 0.0.0 255.255.255]");
    Paint_Window_Background(img, &skipped, 0, 6, 4, 4);
    EXPECT_EQ(Px(img, 0, 0), "0.0.0");
    EXPECT_EQ(Px(img, 0, 3), "255.255.255");
}

// --- canvases -----------------------------------------------------------------------------------

TEST_F(Paint, Canvas_Continues_The_Window_Gradient) {
    Value window = Face("effect: [gradient 0.0.0 255.255.255]");
    Value face = Face("size: 10x50");
    // a canvas at half the height of a 200-row window: row 100 of the window, not row 0
    Image_Record *img = Canvas(face, 10, 50, 0, &window, 100, 200);
    EXPECT_EQ(Px(img, 0, 0), "128.128.128");   // 100 * 255 / 199
    EXPECT_EQ(Px(img, 9, 49), "190.190.190");  // 149 * 255 / 199
    // rows below the window keep the last colour
    Image_Record *low = Canvas(face, 2, 20, 0, &window, 190, 200);
    EXPECT_EQ(Px(low, 0, 19), "255.255.255");
    // without a registered window, and without a control entry: the default grey
    Image_Record *alone = Canvas(face, 2, 2);
    EXPECT_TRUE(Area_Is(alone, 0, 0, 1, 1, "224.224.224"));
    Value coloured = Face("color: 1.2.3 edge: (size: 1x1)");
    Image_Record *lost = Image_New(4, 4);
    Canvas_Paint c = {&coloured, 0, false, &window, 0, 4};
    Paint_Canvas(lost, &c);
    EXPECT_TRUE(Area_Is(lost, 0, 0, 3, 3, "224.224.224"));
}

TEST_F(Paint, Canvas_Colour_And_Gradient) {
    Value window = Face("color: 9.9.9");
    Value coloured = Face("color: 10.20.30");
    EXPECT_TRUE(Area_Is(Canvas(coloured, 5, 5, 0, &window, 0, 5), 0, 0, 4, 4, "10.20.30"));
    // the canvas gradient covers the colour; the last gradient of the block decides
    Value graded = Face("color: 10.20.30 effect: [gradient 1.1.1 2.2.2 gradient 1x0 0.100.200 255.0.100]");
    Image_Record *img = Canvas(graded, 3, 6);
    EXPECT_TRUE(Area_Is(img, 0, 0, 2, 0, "0.100.200"));
    EXPECT_TRUE(Area_Is(img, 0, 2, 2, 2, "102.60.160"));  // d = 102
    EXPECT_TRUE(Area_Is(img, 0, 5, 2, 5, "255.0.100"));
    EXPECT_EQ(Px(Canvas(graded, 3, 1), 1, 0), "0.100.200");  // one row: d = 0
    // a last gradient without two colours: no gradient
    Value broken = Face("color: 10.20.30 effect: [gradient 0.0.0 255.255.255 gradient 5.5.5]");
    EXPECT_TRUE(Area_Is(Canvas(broken, 3, 3), 0, 0, 2, 2, "10.20.30"));
    // a word where a colour should stand keeps its meaning: here the image is fitted
    Value fitted = Face("effect: [gradient fit]");
    Set_Field(&fitted, "image", Coordinate_Image(8, 8));
    EXPECT_EQ(Px(Canvas(fitted, 4, 4), 3, 3), "6.6.7");
}

TEST_F(Paint, Canvas_Edge_Outlines_One_Pixel_In) {
    Value face = Face("color: 0.0.0 edge: (size: 2x0 color: 9.8.7)");
    Image_Record *img = Canvas(face, 10, 8);
    EXPECT_TRUE(Area_Is(img, 1, 1, 8, 1, "9.8.7"));
    EXPECT_TRUE(Area_Is(img, 1, 6, 8, 6, "9.8.7"));
    EXPECT_TRUE(Area_Is(img, 1, 1, 1, 6, "9.8.7"));
    EXPECT_TRUE(Area_Is(img, 8, 1, 8, 6, "9.8.7"));
    EXPECT_TRUE(Area_Is(img, 0, 0, 9, 0, "0.0.0"));
    EXPECT_TRUE(Area_Is(img, 9, 0, 9, 7, "0.0.0"));
    EXPECT_TRUE(Area_Is(img, 2, 2, 7, 5, "0.0.0"));
    Value plain = Face("color: 0.0.0 edge: (size: 0x1)");
    EXPECT_EQ(Px(Canvas(plain, 5, 5), 1, 1), "110.120.130");
    Value none = Face("color: 0.0.0 edge: (size: 0x0 color: 9.8.7)");
    EXPECT_EQ(Px(Canvas(none, 5, 5), 1, 1), "0.0.0");
}

TEST_F(Paint, Canvas_Image_Stretched_Centred_Fitted_And_Tiled) {
    Value face = Face("size: 100x50");
    Set_Field(&face, "image", Coordinate_Image(16, 16));  // no larger than the canvas: stretched
    Image_Record *small = Canvas(face, 100, 50);
    EXPECT_EQ(Px(small, 0, 0), "0.0.7");
    EXPECT_EQ(Px(small, 99, 49), "15.15.7");
    EXPECT_EQ(Px(small, 50, 25), "8.8.7");
    Set_Field(&face, "image", Coordinate_Image(200, 200));  // larger: natural size at (-50, -75)
    Image_Record *big = Canvas(face, 100, 50);
    EXPECT_EQ(Px(big, 0, 0), "50.75.7");
    EXPECT_EQ(Px(big, 99, 49), "149.124.7");
    Value fitted = Face("size: 100x50 effect: [fit]");
    Set_Field(&fitted, "image", Coordinate_Image(200, 200));
    Image_Record *fit = Canvas(fitted, 100, 50);
    EXPECT_EQ(Px(fit, 0, 0), "0.0.7");
    EXPECT_EQ(Px(fit, 99, 49), "198.196.7");
    Value tiled = Face("effect: [tile-view]");
    Set_Field(&tiled, "image", Coordinate_Image(3, 2));
    Image_Record *tile = Canvas(tiled, 10, 5);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_EQ(Px(tile, x, y), std::to_string(x % 3) + "." + std::to_string(y % 2) + ".7") << x << "," << y;
}

TEST_F(Paint, Blit_Composites_By_Premultiplied_Opacity) {
    Value image;
    Set_Image(&image, 3, 1);
    Set_Rgba(image.image, 0, 0, 200, 100, 50, 127);  // half transparent
    Set_Rgba(image.image, 1, 0, 1, 2, 3, 255);       // fully transparent
    Set_Rgba(image.image, 2, 0, 1, 2, 3, 0);         // opaque
    Image_Record *target = Image_New(3, 1);
    for (int x = 0; x < 3; x++) Set_Rgba(target, x, 0, 224, 224, 224, 100);
    Blit_Image(target, image.image, 0, 0, 3, 1);
    // o = 128: 200 * 128 / 255 + 224 * 127 / 255 (rounded); transparency 100 * 127 / 255
    EXPECT_EQ(Px(target, 0, 0), "212.162.137 t50");
    EXPECT_EQ(Px(target, 1, 0), "224.224.224 t100");
    EXPECT_EQ(Px(target, 2, 0), "1.2.3");
    // cut at the target's edges, nothing for an empty rectangle
    Blit_Image(target, image.image, -2, 0, 3, 1);
    EXPECT_EQ(Px(target, 0, 0), "1.2.3");
    Blit_Image(target, image.image, 0, 0, 0, 1);
    EXPECT_EQ(Px(target, 1, 0), "224.224.224 t100");
}

TEST_F(Paint, Canvas_Draw_Block_Lies_Over_Colour_And_Under_Edge) {
    Value face = Face("color: 0.0.255 edge: (size: 1x1 color: 1.1.1) "
                      "effect: [gradient draw [pen 255.0.0 fill-pen 255.0.0 box 0x0 9x9]]");
    Image_Record *img = Canvas(face, 20, 20);
    EXPECT_EQ(Px(img, 5, 5), "255.0.0");
    EXPECT_EQ(Px(img, 0, 0), "255.0.0");
    EXPECT_EQ(Px(img, 1, 1), "1.1.1");
    EXPECT_EQ(Px(img, 15, 15), "0.0.255");
    // an effect object's draw field
    Value object = Face("color: 0.0.255 effect: (draw: [pen 0.255.0 fill-pen 0.255.0 box 0x3 19x6])");
    Image_Record *box = Canvas(object, 20, 20);
    EXPECT_TRUE(Area_Is(box, 1, 4, 18, 5, "0.255.0"));
    EXPECT_TRUE(Area_Is(box, 0, 8, 19, 19, "0.0.255"));
}

// --- canvas text --------------------------------------------------------------------------------

struct Text_Case {
    const char *face;
    int w, h;
    std::vector<Drawn> expect;
};

TEST_F(Paint, Canvas_Text_Layout) {
    // "AA" is 18 pixels wide at size 12 (10 + 8); the recorder's lines are 14 high
    const Text_Case cases[] = {
        {"text: {AA}", 100, 50, {{0, 0, "AA", "0.0.0"}}},
        {"text: {AA} font: (align: center valign: middle)", 100, 50, {{41, 18, "AA", "0.0.0"}}},
        {"text: {AA} font: (align: right valign: bottom color: 1.2.3)", 100, 50, {{82, 36, "AA", "1.2.3"}}},
        // a para object brings origin and margin 2x2 and wrapping
        {"text: {AA} para: () font: (align: right valign: bottom)", 100, 50, {{80, 34, "AA", "0.0.0"}}},
        {"text: {AA} para: (origin: 5x6 margin: 10x20) font: (valign: middle)", 100, 50, {{5, 11, "AA", "0.0.0"}}},
        // a block taller than the canvas starts at the origin
        {"text: {a^/b^/c^/d} font: (valign: bottom)", 100, 30,
         {{0, 0, "a", "0.0.0"}, {0, 14, "b", "0.0.0"}, {0, 28, "c", "0.0.0"}, {0, 42, "d", "0.0.0"}}},
        // a final newline adds no line, an empty piece is an empty line
        {"text: {a^/^/b^/} font: (valign: bottom)", 100, 50, {{0, 8, "a", "0.0.0"}, {0, 36, "b", "0.0.0"}}},
        // "aaa bbb c" is 56 wide: the line ends before the last space
        {"text: {aaa bbb ccc} para: (origin: 0x0 margin: 0x0)", 50, 50,
         {{0, 0, "aaa bbb", "0.0.0"}, {0, 14, "ccc", "0.0.0"}}},
        // spaces after a break are skipped; without wrapping a piece is one line
        // (the overflowing space is the last one seen)
        {"text: {aaa     bbb} para: (origin: 0x0 margin: 0x0)", 30, 50,
         {{0, 0, "aaa  ", "0.0.0"}, {0, 14, "bbb", "0.0.0"}}},
        {"text: {aaa bbb ccc} para: (origin: 0x0 margin: 0x0 wrap?: false)", 50, 50, {{0, 0, "aaa bbb ccc", "0.0.0"}}},
        // no space: the break comes before the overflowing character, at least one per line
        {"text: {abcdef} para: (origin: 0x0 margin: 0x0)", 20, 80,
         {{0, 0, "ab", "0.0.0"}, {0, 14, "cd", "0.0.0"}, {0, 28, "ef", "0.0.0"}}},
        {"text: {WW} para: (origin: 0x0 margin: 0x0)", 4, 80, {{0, 0, "W", "0.0.0"}, {0, 14, "W", "0.0.0"}}},
        // tabs: spaces (5 wide) until the next stop; tabs 0 means 40
        {"text: {^-X} para: (tabs: 0)", 200, 50, {{2, 2, "        X", "0.0.0"}}},
        {"text: {^-X}", 200, 50, {{0, 0, "        X", "0.0.0"}}},
        {"text: {ab^-X} para: (tabs: 12 wrap?: false)", 200, 50, {{2, 2, "ab  X", "0.0.0"}}},
        {"text: {ab^-X^-Y} para: (tabs: 40 wrap?: false)", 200, 50, {{2, 2, "ab     X      Y", "0.0.0"}}},
        // the shadow first, in the text colour divided by 4
        {"text: {AA} font: (color: 200.101.43 shadow: 2x-3)", 100, 50,
         {{2, -3, "AA", "50.25.10"}, {0, 0, "AA", "200.101.43"}}},
        {"text: {AA} font: (shadow: 0x0)", 100, 50, {{0, 0, "AA", "0.0.0"}}},
        {"text: {} font: (shadow: 1x1)", 100, 50, {}},
        // a text that is not a string is formed
        {"text: 42", 100, 50, {{0, 0, "42", "0.0.0"}}},
    };
    for (const Text_Case &c : cases) {
        Calls.clear();
        Value face = Face(c.face);
        Canvas(face, c.w, c.h);
        ASSERT_EQ(Calls.size(), c.expect.size()) << c.face;
        for (size_t i = 0; i < Calls.size(); i++) {
            EXPECT_EQ(Calls[i].x, c.expect[i].x) << c.face << " line " << i;
            EXPECT_EQ(Calls[i].y, c.expect[i].y) << c.face << " line " << i;
            EXPECT_EQ(Calls[i].text, c.expect[i].text) << c.face << " line " << i;
            EXPECT_EQ(Calls[i].colour, c.expect[i].colour) << c.face << " line " << i;
        }
    }
    // only plain canvases carry text
    Calls.clear();
    Value slider = Face("text: {AA}");
    Canvas(slider, 100, 50, 6);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(Paint, Canvas_Text_Lines_Below_The_Canvas_Are_Not_Laid_Out) {
    std::string text = "text: {";
    for (int i = 0; i < 100000; i++) text += "word ";
    text += "} para: (tabs: 100000000)";
    Value face = Face(text.c_str());
    Canvas(face, 40, 30);
    ASSERT_EQ(Calls.size(), 4u);  // lines at 2 and 16 show; the layout ends past the bottom
    EXPECT_EQ(Calls[3].y, 2 + 3 * 14);
    // a tab stop beyond reach is one space
    Calls.clear();
    Value tabbed = Face("text: {a^-b} para: (tabs: 100000000 wrap?: false)");
    Canvas(tabbed, 40, 30);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].text, "a b");
}

TEST_F(Paint, Canvas_Text_Falls_Back_To_The_Bitmap_Font) {
    Install_Glyph_Painter(nullptr);
    Value face = Face("color: 0.0.0 text: {A!} font: (color: 255.255.0) para: (origin: 3x4)");
    Image_Record *img = Canvas(face, 30, 20);
    // "A" row 0 is 30 hex: columns 2 and 3; "!" is column 2 of its cell, 6 further on
    EXPECT_EQ(Px(img, 5, 4), "255.255.0");
    EXPECT_EQ(Px(img, 6, 4), "255.255.0");
    EXPECT_EQ(Px(img, 4, 4), "0.0.0");
    EXPECT_EQ(Px(img, 11, 4), "255.255.0");
    EXPECT_EQ(Px(img, 11, 9), "0.0.0");
    EXPECT_TRUE(Area_Is(img, 0, 0, 29, 3, "0.0.0"));
}

// --- push buttons -------------------------------------------------------------------------------

TEST_F(Paint, Button_Bevels_And_States) {
    struct Case {
        const char *face;
        bool pressed, disabled;
        const char *fill, *ring, *light, *dark;
    } cases[] = {
        {"size: 40x20", false, false, "212.208.200", "110.120.130", "218.221.223", "55.60.65"},
        {"edge: (color: 100.100.100)", false, false, "212.208.200", "100.100.100", "216.216.216", "50.50.50"},
        {"color: 100.40.8", true, false, "75.30.6", "110.120.130", "218.221.223", "55.60.65"},
        {"", true, false, "159.156.150", "110.120.130", "218.221.223", "55.60.65"},
        {"", true, true, "141.138.133", "110.120.130", "218.221.223", "55.60.65"},
    };
    for (const Case &c : cases) {
        Value face = Face(c.face);
        Image_Record *img = Image_New(40, 20);
        Paint_Button(img, &face, c.pressed, c.disabled);
        EXPECT_TRUE(Area_Is(img, 2, 2, 37, 17, c.fill)) << c.face;
        EXPECT_TRUE(Area_Is(img, 0, 0, 39, 0, c.ring)) << c.face;
        EXPECT_TRUE(Area_Is(img, 0, 19, 39, 19, c.ring)) << c.face;
        EXPECT_TRUE(Area_Is(img, 0, 0, 0, 19, c.ring)) << c.face;
        EXPECT_TRUE(Area_Is(img, 39, 0, 39, 19, c.ring)) << c.face;
        EXPECT_TRUE(Area_Is(img, 1, 1, 37, 1, c.light)) << c.face;
        EXPECT_TRUE(Area_Is(img, 1, 1, 1, 17, c.light)) << c.face;
        // bottom and right come last: the corners they share with top and left are dark
        EXPECT_TRUE(Area_Is(img, 1, 18, 38, 18, c.dark)) << c.face;
        EXPECT_TRUE(Area_Is(img, 38, 1, 38, 18, c.dark)) << c.face;
    }
}

TEST_F(Paint, Button_Text_Is_Centred_In_Its_Rectangle) {
    Value face = Face("text: {OK} font: (color: 1.2.3)");
    Image_Record *img = Image_New(100, 30);
    Paint_Button(img, &face, false, false);
    // the recorder measures 20 x 14: (3, 1)-(97, 29) centres it at (40, 8)
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].x, 40);
    EXPECT_EQ(Calls[0].y, 8);
    EXPECT_EQ(Calls[0].text, "OK");
    EXPECT_EQ(Calls[0].colour, "1.2.3");
    Calls.clear();
    Paint_Button(img, &face, false, true);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].colour, "120.120.120");
    // the bitmap font without the engine: 12 x 8 centred in (3, 1)-(17, 9), cut to it
    Install_Glyph_Painter(nullptr);
    Value wide = Face("text: {AAAA} color: 0.0.0 font: (color: 255.255.255)");
    Value blank = Face("color: 0.0.0");
    Image_Record *small = Image_New(20, 10), *plain = Image_New(20, 10);
    Paint_Button(small, &wide, false, false);
    Paint_Button(plain, &blank, false, false);
    EXPECT_EQ(Px(small, 6, 1), "255.255.255");  // glyphs from x = -2, 6 apart: columns 2 and 3 of the second
    EXPECT_EQ(Px(small, 7, 1), "255.255.255");
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++)
            if (x < 3 || x >= 17 || y < 1 || y >= 9) ASSERT_EQ(Px(small, x, y), Px(plain, x, y)) << x << "," << y;
}

}  // namespace
