// The scanner's number forms: integers (saturating at the 64-bit limits), decimals, money,
// times, dates with time of day and zone, tuples and pairs. A form is chosen by the character
// that follows the leading run of digits.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/calendar.h"
#include "text/scan_internal.h"

// --- digit runs ---------------------------------------------------------------

static const uint64_t Magnitude_Cap = (uint64_t)INT64_MAX + 1;

// Reads a run of digits; the value stops growing at 2^63 so huge runs saturate.
static const char *Read_Magnitude(const Scanner *s, const char *q, uint64_t *out) {
    uint64_t v = 0;
    for (int c; Is_Digit(c = Peek(s, q)); q++) {
        uint64_t d = (uint64_t)(c - '0');
        v = v > (Magnitude_Cap - d) / 10 ? Magnitude_Cap : v * 10 + d;
    }
    *out = v;
    return q;
}

static int64_t Signed_Saturated(bool neg, uint64_t mag) {
    if (neg) return mag >= Magnitude_Cap ? INT64_MIN : -(int64_t)mag;
    return mag > (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)mag;
}

static int64_t Clamp_128(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return (int64_t)v;
}

// An integer that may carry a sign; 0 and the cursor unmoved when no digit follows.
static const char *Read_Signed(const Scanner *s, const char *q, int64_t *out) {
    int c = Peek(s, q);
    bool neg = c == '-';
    const char *d = (c == '+' || c == '-') ? q + 1 : q;
    if (!Is_Digit(Peek(s, d))) {
        *out = 0;
        return q;
    }
    uint64_t mag;
    q = Read_Magnitude(s, d, &mag);
    *out = Signed_Saturated(neg, mag);
    return q;
}

// A fraction ".digits" at q (when a digit follows the dot), truncated to nanoseconds.
static const char *Read_Nanos(const Scanner *s, const char *q, int32_t *nanos) {
    *nanos = 0;
    if (Peek(s, q) != '.' || !Is_Digit(Peek(s, q + 1))) return q;
    q++;
    int32_t v = 0;
    int places = 0;
    for (int c; Is_Digit(c = Peek(s, q)); q++)
        if (places < 9) v = v * 10 + (c - '0'), places++;
    for (; places < 9; places++) v *= 10;
    *nanos = v;
    return q;
}

const char *Decimal_Span(const Scanner *s, const char *q) {
    const char *r = q;
    if (Peek(s, r) == '+' || Peek(s, r) == '-') r++;
    bool digits = false;
    while (Is_Digit(Peek(s, r))) r++, digits = true;
    if (Peek(s, r) == '.') {
        const char *f = r + 1;
        while (Is_Digit(Peek(s, f))) f++, digits = true;
        if (digits) r = f;
    }
    if (!digits) return q;
    int c = Peek(s, r);
    if (c == 'e' || c == 'E') {
        const char *x = r + 1;
        if (Peek(s, x) == '+' || Peek(s, x) == '-') x++;
        if (Is_Digit(Peek(s, x))) {
            while (Is_Digit(Peek(s, x))) x++;
            r = x;
        }
    }
    return r;
}

double Text_To_Decimal(const char *a, const char *b) {
    char small[96];
    size_t len = (size_t)(b - a);
    if (len < sizeof small) {
        memcpy(small, a, len);
        small[len] = 0;
        return strtod(small, nullptr);
    }
    std::string big(a, len);
    return strtod(big.c_str(), nullptr);
}

int64_t Round_To_Int64(double d) {
    if (std::isnan(d)) return 0;
    d = std::round(d);
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d < -9223372036854775808.0) return INT64_MIN;
    return (int64_t)d;
}

void Scan_Decimal(Scanner *s, Value *out) {
    const char *e = Decimal_Span(s, s->p);
    Set_Decimal(out, Text_To_Decimal(s->p, e));
    s->p = e;
}

bool Scan_Money(Scanner *s, Value *out) {
    const char *q = s->p + 1;
    const char *e = Decimal_Span(s, q);
    if (e == q) return false;
    Set_Money(out, Round_To_Int64(Text_To_Decimal(q, e) * 10000.0));
    s->p = e;
    return true;
}

bool Scan_Signed_Money(Scanner *s, Value *out) {
    bool negative = *s->p == '-';
    const char *start = s->p;
    s->p++;
    if (!Scan_Money(s, out)) {
        s->p = start;
        return false;
    }
    if (negative) out->integer = out->integer == INT64_MIN ? INT64_MAX : -out->integer;
    return true;
}

// --- times and dates --------------------------------------------------------

// hours:minutes[:seconds][.fraction][AM|PM], the cursor on the colon after the hours.
static void Scan_Time(Scanner *s, Value *out, bool neg, uint64_t hours, const char *q) {
    uint64_t minutes = 0, seconds = 0;
    q = Read_Magnitude(s, q + 1, &minutes);
    if (Peek(s, q) == ':' && Is_Digit(Peek(s, q + 1))) q = Read_Magnitude(s, q + 1, &seconds);
    int32_t nanos;
    q = Read_Nanos(s, q, &nanos);
    int a = Lower(Peek(s, q));
    if ((a == 'a' || a == 'p') && Lower(Peek(s, q + 1)) == 'm') {
        if (a == 'a' && hours == 12) hours = 0;
        if (a == 'p' && hours < 12) hours += 12;
        q += 2;
    }
    __int128 total = (__int128)hours * 3600 + (__int128)minutes * 60 + seconds;
    // the sign covers the fraction too: -0:00:01.5 is minus one and a half seconds
    Set_Time(out, Clamp_128(neg ? -total : total), neg ? -nanos : nanos);
    s->p = q;
}

static int Month_Number(int a, int b, int c) {
    static const char names[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    a = Lower(a), b = Lower(b), c = Lower(c);
    for (int m = 0; m < 12; m++)
        if (names[3 * m] == a && names[3 * m + 1] == b && names[3 * m + 2] == c) return m + 1;
    return 0;
}

static int64_t Clamp_Field(int64_t v) {
    const int64_t limit = (int64_t)1 << 40;  // keeps the calendar arithmetic in range
    return v > limit ? limit : (v < -limit ? -limit : v);
}

// The optional "/time" or "Ttime" and zone that may follow a date. A zone may follow the
// date itself too; a '/' or 'T' without a digit after it ends the date before it.
static const char *Scan_Date_Tail(Scanner *s, Value *out, const char *q) {
    Date_Parts parts = Date_Of(out);
    bool has_time = Date_Has_Time(out);
    int c = Peek(s, q);
    if (c == '/' || c == 'T') {
        if (!Is_Digit(Peek(s, q + 1))) return q;
        uint64_t h = 0, m = 0, sec = 0;
        q = Read_Magnitude(s, q + 1, &h);
        if (Peek(s, q) == ':' && Is_Digit(Peek(s, q + 1))) {
            q = Read_Magnitude(s, q + 1, &m);
            if (Peek(s, q) == ':' && Is_Digit(Peek(s, q + 1))) q = Read_Magnitude(s, q + 1, &sec);
        }
        q = Read_Nanos(s, q, &parts.nanos);
        has_time = true;
        parts.secs = Clamp_128((__int128)h * 3600 + (__int128)m * 60 + sec);
    }
    c = Peek(s, q);
    if ((c == '+' || c == '-') && Is_Digit(Peek(s, q + 1))) {
        uint64_t zh = 0, zm = 0;
        q = Read_Magnitude(s, q + 1, &zh);
        if (Peek(s, q) == ':' && Is_Digit(Peek(s, q + 1))) q = Read_Magnitude(s, q + 1, &zm);
        __int128 zone = (__int128)zh * 60 + zm;
        if (c == '-') zone = -zone;
        parts.zone = zone > INT32_MAX ? INT32_MAX : (zone < INT32_MIN ? INT32_MIN : (int32_t)zone);
    } else if (c == 'Z' || c == 'z') {
        q++;
    }
    Set_Date(out, parts, has_time);
    return q;
}

static void Set_Civil_Date(Value *out, int64_t year, int64_t month, int64_t day) {
    Set_Date(out, Date_Parts{Days_From_Civil(Clamp_Field(year), Clamp_Field(month), Clamp_Field(day)), 0, 0, 0}, false);
}

// day-mon[-year]; n is the separator after the day. False when no month name follows.
static bool Scan_Date_Day_First(Scanner *s, Value *out, int64_t day, const char *n) {
    int month = Month_Number(Peek(s, n + 1), Peek(s, n + 2), Peek(s, n + 3));
    if (!month) return false;
    const char *q = n + 4;
    int64_t year = 0;
    if (Peek(s, q) == '-' || Peek(s, q) == '/') q = Read_Signed(s, q + 1, &year);
    Set_Civil_Date(out, year, month, day);
    s->p = Scan_Date_Tail(s, out, q);
    return true;
}

// year-month-day (or year/month-day); false when the month is not followed by '-'.
static bool Scan_Date_Year_First(Scanner *s, Value *out, int64_t year, const char *n) {
    uint64_t month;
    const char *q = Read_Magnitude(s, n + 1, &month);
    if (Peek(s, q) != '-') return false;
    int64_t day;
    q = Read_Signed(s, q + 1, &day);
    Set_Civil_Date(out, year, (int64_t)(month > (uint64_t)INT64_MAX ? INT64_MAX : month), day);
    s->p = Scan_Date_Tail(s, out, q);
    return true;
}

// --- tuples and pairs -------------------------------------------------------

static void Scan_Tuple(Scanner *s, Value *out) {
    Clear_Value(out);
    out->type = TYPE_TUPLE;
    const char *q = s->p;
    int count = 0;
    for (;;) {
        int64_t v;
        q = Read_Signed(s, q, &v);
        Tuple_Bytes(out)[count++] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
        if (Peek(s, q) != '.') break;
        q++;
        if (Peek(s, q) == 0) break;  // a dot closing the text closes the tuple
        if (count == 10) {
            // groups past the tenth are read and dropped
            while (Is_Digit(Peek(s, q))) {
                while (Is_Digit(Peek(s, q))) q++;
                if (Peek(s, q) == '.' && Is_Digit(Peek(s, q + 1))) q++;
            }
            break;
        }
    }
    if (count < 4) Tuple_Bytes(out)[3] = 255;
    out->tuple_len = (uint8_t)count;
    s->p = q;
}

// x is already read; q is on the 'x'.
static void Scan_Pair(Scanner *s, Value *out, int64_t x, const char *q) {
    q++;
    double sign = 1;
    if (Peek(s, q) == '+' || Peek(s, q) == '-') sign = *q++ == '-' ? -1 : 1;
    const char *e = Decimal_Span(s, q);
    uint64_t mag;
    if (e > q && Read_Magnitude(s, q, &mag) == e) {
        // whole digits are read exactly: a double would round 9007199254740993 to ...992
        Set_Pair(out, x, Signed_Saturated(sign < 0, mag));
    } else {
        double y = e > q ? Text_To_Decimal(q, e) : 0.0;
        Set_Pair(out, x, Round_To_Int64(sign * y));
    }
    s->p = e;
}

// --- dispatch on the character after the digits ------------------------------

void Scan_Number(Scanner *s, Value *out) {
    const char *q = s->p;
    int c = Peek(s, q);
    bool neg = c == '-';
    if (c == '+' || c == '-') q++;
    uint64_t mag;
    const char *n = Read_Magnitude(s, q, &mag);
    int64_t whole = Signed_Saturated(neg, mag);
    int next = Peek(s, n), after = Peek(s, n + 1);

    // a date takes its leading number without the sign, whichever field that number is
    int64_t digits = (int64_t)(mag > (uint64_t)INT64_MAX ? INT64_MAX : mag);
    if (next == ':') return Scan_Time(s, out, neg, mag, n);
    if ((next == '-' || next == '/') && Is_Letter(after)) {
        if (Scan_Date_Day_First(s, out, digits, n)) return;
    } else if ((next == '-' || next == '/') && Is_Digit(after)) {
        if (Scan_Date_Year_First(s, out, digits, n)) return;
    } else if (next == '.') {
        const char *r = n + 1;
        while (Is_Digit(Peek(s, r))) r++;
        if (Peek(s, r) == '.') return Scan_Tuple(s, out);
        return Scan_Decimal(s, out);
    } else if (next == 'e' || next == 'E') {
        const char *r = n + 1;
        if (Peek(s, r) == '+' || Peek(s, r) == '-') r++;
        if (Is_Digit(Peek(s, r))) return Scan_Decimal(s, out);
    } else if (next == 'x' || next == 'X') {
        const char *r = n + 1;
        if (Peek(s, r) == '+' || Peek(s, r) == '-') r++;
        if (Is_Digit(Peek(s, r)) || Peek(s, r) == '.') return Scan_Pair(s, out, whole, n);
    }
    Set_Integer(out, whole);
    s->p = n;
}
