// Argument helpers shared by the series, search and sort natives: refinement cells read
// at fixed positions, the length of series-like values, and the /part count rule.
// A refinement cell beyond the number of arguments actually passed counts as not set.
#pragma once
#include <cstdint>

#include "core/image.h"
#include "core/series.h"
#include "core/value.h"

// True when the refinement flag at pos was passed and is a logic! true.
inline bool Ref_Set(const Value *args, int count, int pos) {
    return pos < count && args[pos].type == TYPE_LOGIC && args[pos].logic;
}

// The argument cell at pos, or null when fewer arguments were passed.
inline const Value *Ref_Arg(const Value *args, int count, int pos) {
    return pos < count ? &args[pos] : nullptr;
}

// Length of a series-like value: the series length, or width * height for an image.
inline int64_t Series_Like_Length(const Value *v) {
    if (v->type == TYPE_IMAGE) return v->image ? (int64_t)v->image->width * v->image->height : 0;
    return v->series ? v->series->length : 0;
}

// The index of a series value clamped into 0..length.
inline int64_t Clamped_Index(const Value *v) {
    int64_t len = Series_Like_Length(v);
    int64_t at = v->index;
    return at < 0 ? 0 : (at > len ? len : at);
}

// Elements from the clamped index to the tail.
inline int64_t Remaining(const Value *v) { return Series_Like_Length(v) - Clamped_Index(v); }

// The /part count of a range against a series value: an integer! is the count itself; a
// position in the same series counts up to it; a position in another series counts from
// it to that series' end; a decimal! is truncated. Below 0 counts as 0. Any other range
// (or none passed) gives the fallback.
inline int64_t Part_Count(const Value *series, const Value *range, int64_t fallback) {
    if (!range) return fallback;
    int64_t n;
    if (range->type == TYPE_INTEGER) {
        n = range->integer;
    } else if (range->type == TYPE_DECIMAL) {
        double d = range->decimal;
        n = d != d ? 0 : (d >= 9.0e18 ? INT64_MAX : (d <= -9.0e18 ? INT64_MIN : (int64_t)d));
    } else if (Has_Series(range->type) && range->series) {
        if (range->series == series->series) n = (int64_t)range->index - series->index;
        else n = (int64_t)range->series->length - range->index;
    } else {
        return fallback;
    }
    return n < 0 ? 0 : n;
}

// The total of count repetitions of n elements, or -1 when a series could never hold
// that many more than it has.
inline int64_t Growth_Total(const Series *s, int64_t n, int64_t count) {
    const int64_t room = (int64_t)INT32_MAX - 1 - (s ? s->length : 0);
    if (n <= 0 || count <= 0) return 0;
    if (count > room / n) return -1;
    return n * count;
}
