// Colour-space conversion between r.g.b and h.s.v tuples, every part scaled to 0..255 (a hue
// of 360 degrees is 255).
#include <cmath>

#include "eval/function.h"

static void Set_Three(Value *out, double a, double b, double c) {
    Set_Tuple(out, (uint8_t)a, (uint8_t)b, (uint8_t)c, 0);
    out->tuple_len = 3;
}

void N_rgb_to_hsv(Value *out, Value *args, int) {
    const Value *rgb = &args[0];
    if (rgb->type != TYPE_TUPLE) {
        *out = *rgb;
        return;
    }
    double r = Tuple_Bytes(rgb)[0] / 255.0, g = Tuple_Bytes(rgb)[1] / 255.0, b = Tuple_Bytes(rgb)[2] / 255.0;
    double v = std::fmax(r, std::fmax(g, b)), d = v - std::fmin(r, std::fmin(g, b));
    double s = v > 0 ? d / v : 0, hue = 0;
    // a grey has hue 0; a colour whose hue comes out as exactly 0 (pure red) gets 360
    if (d != 0) {
        if (v == r) hue = 60 * (g - b) / d;
        else if (v == g) hue = 60 * ((b - r) / d + 2);
        else hue = 60 * ((r - g) / d + 4);
        if (hue < 0) hue += 360;
        if (hue == 0) hue = 360;
    }
    // Hue is scaled so 360 degrees is 255, and truncated. For pure red (255,0,0): d is 1, hue 0
    // becomes 360, giving (255,255,255). The small addition keeps a part such as 1.0 from
    // truncating one below its value.
    Set_Three(out, std::trunc(hue * 255 / 360), std::trunc(s * 255 + 0.0001), std::trunc(v * 255 + 0.0001));
}

void N_hsv_to_rgb(Value *out, Value *args, int) {
    const Value *hsv = &args[0];
    if (hsv->type != TYPE_TUPLE) {
        *out = *hsv;
        return;
    }
    // The hue byte goes back to degrees, so 255 is 360 and falls in the last branch. For
    // (255,255,255): c is 1 and x is 0, giving r 1, g 0, b 0, which is pure red again.
    double h = Tuple_Bytes(hsv)[0] * 360.0 / 255, s = Tuple_Bytes(hsv)[1] / 255.0, v = Tuple_Bytes(hsv)[2] / 255.0;
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60, 2) - 1)), m = v - c;
    double r, g, b;
    if (h < 60) r = c, g = x, b = 0;
    else if (h < 120) r = x, g = c, b = 0;
    else if (h < 180) r = 0, g = c, b = x;
    else if (h < 240) r = 0, g = x, b = c;
    else if (h < 300) r = x, g = 0, b = c;
    else r = c, g = 0, b = x;
    // Adding 0.5 before truncating rounds each part to the nearest byte.
    Set_Three(out, std::trunc((r + m) * 255 + 0.5), std::trunc((g + m) * 255 + 0.5), std::trunc((b + m) * 255 + 0.5));
}
