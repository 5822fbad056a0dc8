// libFuzzer target for the face renderer and the text metrics: each input builds a few faces
// whose fields (size, offset, colour, image, effect with colorize and a draw block, edge, font,
// para, text) are chosen from edge values, links them into panes (a face may hold itself, its
// parent or a face shared by many), then runs to image! on the first face and the text natives
// (size-text, caret-to-offset, offset-to-caret, textinfo) on another. The input reads as:
//   1 byte    how many faces (1 to 6)
//   per face  1 byte how many children (0 to 4, or 5: a single face as the pane), 1 byte each
//   per face  field bytes: 1 byte which field (a byte of 0 ends the face), then its value's
//             bytes (a draw block takes a count and then 1 byte per command or argument)
//   the rest  the face measured, the positions given to the text natives
// tests/fuzz/run builds it with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer and
// runs it with the collector in stress mode; the normal test suite replays its corpus.
#include <string>

#include "core/image.h"
#include "tests/fuzz/fuzz_host.h"
#include "io/load.h"
#include "view/render.h"

static const char *const Pairs[] = {
    "0x0", "1x1", "3x2", "7x5", "16x9", "40x30", "-1x-1", "-5x3", "2x-7", "300x1", "1x300", "100000x100000",
    "1099511627776x1", "(as-pair least least)", "(as-pair most 1)", "(as-pair 1 most)", "(as-pair least 0)",
    "(as-pair 0 least)", "(as-pair most most)", "(as-pair least + 1 2)", "none", "\"big\"", "5", "2.5"};
static const char *const Numbers[] = {
    "0", "1", "-1", "2", "4", "5", "9", "12", "20", "72", "255", "256", "1000", "65536", "2147483647",
    "-2147483648", "least", "most", "(least + 1)", "0.5", "-2.5", "1e300", "-1e300", "1e-300", "none", "\"x\""};
static const char *const Colours[] = {"none", "255.0.0", "0.255.0", "0.0.255", "255.255.255", "1.2.3.4",
                                      "0.0.0.255", "10.20.30.128", "1.2", "0.0.0", "7"};
static const char *const Images[] = {
    "none", "(make image! 3x2)", "(make image! [2x2 255.0.0 128])", "(make image! 1x1)", "(make image! 50x40)",
    "(make image! [4x1 0.0.255 0])", "(load #{474946383961020002008100000000FF0000000000002C00000000020002000002024C0A003B})",
    "(make image! 1x300)"};
static const char *const Texts[] = {
    "none", "\"\"", "\"Hi\"", "\"a^/b^-c d e f g\"", "[\"a\" 1 \"b\" none \"ccc\"]", "(head insert/dup copy \"\" \"ab \" 300)",
    "#\"a\"", "\"^@^(FF)^/^/\"", "(next \"xyz\")", "(tail \"abc\")", "[]"};
static const char *const Font_Names[] = {"\"Arial\"", "\"Courier New\"", "\"mono\"", "none", "5"};
static const char *const Draw_Words[] = {
    "pen", "fill-pen", "line-width", "color", "flood", "line", "box", "polygon", "triangle", "circle",
    "ellipse", "curve", "spline", "image", "gradient", "text", "font", "translate", "scale", "rotate",
    "skew", "line-join", "line-pattern", "clip", "push", "pop", "reset", "anti-alias", "line-cap", "arc",
    "on", "off", "radial", "linear", "round", "center", "[]", "[pen 255.0.0 line 0x0 9x9]", "none"};

template <size_t N>
static const char *Pick(Fuzz_Input &in, const char *const (&pool)[N]) {
    return pool[in.Byte() % N];
}

// One draw block: a word or a value per byte, so commands meet every kind of argument.
static std::string Draw_Block(Fuzz_Input &in) {
    std::string d = "[";
    int count = in.Byte() % 24;
    for (int i = 0; i < count; i++) {
        uint8_t b = in.Byte();
        d += ' ';
        switch (b % 5) {
        case 0: case 1: d += Pick(in, Draw_Words); break;
        case 2: d += Pick(in, Pairs); break;
        case 3: d += Pick(in, Numbers); break;
        default: d += b & 8 ? Pick(in, Colours) : Pick(in, Texts); break;
        }
    }
    return d + "]";
}

static std::string Effect(Fuzz_Input &in) {
    switch (in.Byte() % 9) {
    case 0: return "none";
    case 1: return "[]";
    case 2: return std::string("[colorize ") + Pick(in, Colours) + " " + Pick(in, Numbers) + "]";
    case 3: return "[draw " + Draw_Block(in) + "]";
    case 4: return std::string("[fit colorize ") + Pick(in, Colours) + " draw " + Draw_Block(in) + "]";
    case 5: return "make object! [draw: " + Draw_Block(in) + "]";
    case 6: return "[draw]";
    case 7: return std::string("[gradient ") + Pick(in, Pairs) + " " + Pick(in, Colours) + " " + Pick(in, Colours) + "]";
    default: return "[colorize draw draw " + Draw_Block(in) + "]";
    }
}

static std::string Face_Spec(Fuzz_Input &in) {
    std::string s = "make face [pane: none text: none";
    for (int fields = 0; fields < 12; fields++) {
        uint8_t which = in.Byte();
        if (which == 0) break;
        switch (which % 10) {
        case 0: s += std::string(" size: ") + Pick(in, Pairs); break;
        case 1: s += std::string(" offset: ") + Pick(in, Pairs); break;
        case 2: s += std::string(" color: ") + Pick(in, Colours); break;
        case 3: s += std::string(" image: ") + Pick(in, Images); break;
        case 4: s += " effect: " + Effect(in); break;
        case 5:
            s += std::string(" edge: make object! [color: ") + Pick(in, Colours) + " size: " + Pick(in, Pairs) + "]";
            break;
        case 6:
            s += std::string(" font: make object! [size: ") + Pick(in, Numbers) + " color: " + Pick(in, Colours) +
                 " name: " + Pick(in, Font_Names) + " offset: " + Pick(in, Pairs) + "]";
            break;
        case 7:
            s += std::string(" para: make object! [origin: ") + Pick(in, Pairs) + " margin: " + Pick(in, Pairs) +
                 " tabs: " + Pick(in, Numbers) + " wrap?: " + (in.Byte() & 1 ? "true" : "false") + "]";
            break;
        case 8: s += std::string(" text: ") + Pick(in, Texts); break;
        default: s += " font: none para: none edge: none"; break;
        }
    }
    return s + "]";
}

// The script of one input: the faces, their panes, then the renderer and the text natives.
static std::string Script(Fuzz_Input &in) {
    int faces = 1 + in.Byte() % 6;
    std::string panes;
    for (int i = 0; i < faces; i++) {
        int children = in.Byte() % 6;
        std::string face = "faces/" + std::to_string(i + 1);
        if (children == 5) {
            panes += face + "/pane: pick faces " + std::to_string(1 + in.Byte() % faces) + "\n";
            continue;
        }
        panes += face + "/pane: reduce [";
        for (int c = 0; c < children; c++) panes += " pick faces " + std::to_string(1 + in.Byte() % faces);
        panes += "]\n";
    }
    std::string s = "least: -9223372036854775808 most: 9223372036854775807 faces: reduce [";
    for (int i = 0; i < faces; i++) s += "\n" + Face_Spec(in);
    s += "\n]\n" + panes;
    std::string measured = "pick faces " + std::to_string(1 + in.Byte() % faces);
    s += "img: to image! first faces\n";
    s += "if image? img [img/size pick img 1]\n";
    s += "f: " + measured + "\n";
    s += "size-text f\n";
    s += std::string("caret-to-offset f ") + Pick(in, Numbers) + "\n";
    s += "if string? f/text [caret-to-offset f skip f/text 2]\n";
    s += std::string("offset-to-caret f ") + Pick(in, Pairs) + "\n";
    s += std::string("textinfo f make object! [start: num-chars: offset: size: none] ") + Pick(in, Numbers) + "\n";
    return s;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Fuzz_Boot();
    // small images and render budgets keep every input quick; the limits still take effect
    Image_Pixel_Limit = 1 << 20;
    Render_Face_Limit = 2000;
    Render_Pixel_Limit = 1 << 22;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Fuzz_Input in{data, size};
    std::string script = Script(in);
    if (getenv("FUZZ_SHOW_SCRIPT")) fprintf(stderr, "%s\n", script.c_str());
    Fuzz_Trapped([&] {
        Value out;
        Do_String(&out, script.c_str());
    });
    return 0;
}
