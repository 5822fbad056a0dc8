// Canvas repaint rate in one process: an 800 x 600 canvas in a window with a gradient, whose
// effect holds a draw block of 200 commands (pens, lines, boxes, circles, polygons, text), is
// painted again and again into one image as the window layer does at every expose. Prints
// frames per second for the whole paint and for the paint without its draw block (best of
// three runs of at least half a second of CPU time each).
//   view-repaint-bench [commands]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/context.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/series.h"
#include "text/scan.h"
#include "view/paint.h"

// count commands in groups of eight, positions spread over the canvas
static std::string Draw_Block(int count) {
    std::string s = "[";
    char buf[200];
    for (int i = 0; i < count; i++) {
        int x = (i * 7919) % 760, y = (i * 104729) % 560, c = (i * 37) % 256;
        switch (i % 8) {
        case 0: snprintf(buf, sizeof buf, " pen %d.%d.%d", c, 255 - c, (c * 3) % 256); break;
        case 1: snprintf(buf, sizeof buf, " line %dx%d %dx%d", x, y, (x * 13) % 800, (y * 7) % 600); break;
        case 2: snprintf(buf, sizeof buf, " fill-pen %d.%d.200", 255 - c, c); break;
        case 3: snprintf(buf, sizeof buf, " box %dx%d %dx%d", x, y, x + 40, y + 30); break;
        case 4: snprintf(buf, sizeof buf, " circle %dx%d %d", x + 20, y + 20, 5 + i % 30); break;
        case 5: snprintf(buf, sizeof buf, " polygon %dx%d %dx%d %dx%d", x, y, x + 30, y + 10, x + 10, y + 35); break;
        case 6: snprintf(buf, sizeof buf, " text %dx%d \"label %d\"", x, y, i); break;
        default: snprintf(buf, sizeof buf, " line-width %d", 1 + i % 3); break;
        }
        s += buf;
    }
    return s + "]";
}

static Value Object_Of(const char *source) {
    Value block;
    Scan_Source(&block, source, strlen(source));
    Context *ctx = Make_Context(nullptr);
    for (int32_t i = 0; i + 1 < block.series->length; i += 2)
        Set_Or_Add(ctx, Word_Name(Cell_At(block.series, i)), Cell_At(block.series, i + 1));
    Value face;
    Set_Object(&face, ctx);
    return face;
}

static double Cpu_Seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec / 1e9;
}

// Frames per second of CPU time: the best of three runs of at least half a second each.
static double Frames_Per_Second(Image_Record *img, const Canvas_Paint *paint) {
    double best = 0;
    for (int run = 0; run < 3; run++) {
        double t0 = Cpu_Seconds(), seconds = 0;
        int frames = 0;
        do {
            Paint_Canvas(img, paint);
            frames++;
            seconds = Cpu_Seconds() - t0;
        } while (seconds < 0.5);
        if (frames / seconds > best) best = frames / seconds;
    }
    return best;
}

int main(int argc, char **argv) {
    Mem_Init();
    int commands = argc > 1 ? atoi(argv[1]) : 200;
    Value window = Object_Of("effect [gradient 40.60.90 200.220.240] size 800x700");
    std::string with_draw = "effect [draw " + Draw_Block(commands) + "] size 800x600";
    Value canvas = Object_Of(with_draw.c_str());
    Value plain = Object_Of("color 250.250.250 size 800x600");
    Image_Record *img = Image_New(800, 600);
    Canvas_Paint paint = {&canvas, 0, true, &window, 50, 700};
    Canvas_Paint bare = {&plain, 0, true, &window, 50, 700};
    double without = Frames_Per_Second(img, &bare), full = Frames_Per_Second(img, &paint);
    printf("800x600 canvas, %d draw commands: %.0f frames/s (%.2f ms a frame)\n", commands, full, 1000 / full);
    uint64_t hash = 1469598103934665603ull;  // FNV-1a of the last frame, to compare rasterisers
    for (size_t i = 0; i < (size_t)img->width * img->height * 4; i++) hash = (hash ^ img->pixels[i]) * 1099511628211ull;
    printf("last frame's FNV-1a: %016llx\n", (unsigned long long)hash);
    printf("same canvas without its draw block: %.0f frames/s (%.2f ms a frame)\n", without, 1000 / without);
    return 0;
}
