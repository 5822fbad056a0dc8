// Text of the datatypes that hold no other values: numbers, characters, strings,
// binaries, times, dates, money, tuples and bitsets. Everything is written straight into
// the output series; decimals are molded with the shortest digits that read back exactly and
// formed with the runtime library's "%.15g".
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "core/chars.h"
#include "core/calendar.h"
#include "core/context.h"
#include "core/intern.h"
#include "text/mold.h"

// --- digits -----------------------------------------------------------------

static const char Digit_Pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static char *Put_Unsigned(char *p, uint64_t u) {
    char tmp[20];
    char *t = tmp + sizeof tmp;
    while (u >= 100) {
        unsigned r = (unsigned)(u % 100);
        u /= 100;
        t -= 2;
        memcpy(t, Digit_Pairs + 2 * r, 2);
    }
    if (u >= 10) {
        t -= 2;
        memcpy(t, Digit_Pairs + 2 * u, 2);
    } else {
        *--t = (char)('0' + u);
    }
    size_t n = (size_t)(tmp + sizeof tmp - t);
    memcpy(p, t, n);
    return p + n;
}

static char *Put_Signed(char *p, int64_t n) {
    if (n < 0) {
        *p++ = '-';
        return Put_Unsigned(p, 0 - (uint64_t)n);
    }
    return Put_Unsigned(p, (uint64_t)n);
}

// "%02d": two digits for 0..99, the plain number otherwise.
static char *Put_Two(char *p, int64_t n) {
    if (n >= 0 && n < 100) {
        memcpy(p, Digit_Pairs + 2 * n, 2);
        return p + 2;
    }
    return Put_Signed(p, n);
}

// Nanoseconds as nine digits with the trailing zeros dropped.
static char *Put_Fraction(char *p, int32_t nanos) {
    char digits[9];
    uint32_t u = (uint32_t)nanos;
    for (int i = 8; i >= 0; i--) {
        digits[i] = (char)('0' + u % 10);
        u /= 10;
    }
    int n = 9;
    while (n > 1 && digits[n - 1] == '0') n--;
    memcpy(p, digits, (size_t)n);
    return p + n;
}

static const char Hex_Upper[] = "0123456789ABCDEF";

void Mold_Integer(Series *out, int64_t n) {
    char *p = Mold_Reserve(out, 21);
    Mold_Commit(out, Put_Signed(p, n));
}

// The shortest digits that read back as the same double, laid out the way "%.Pg" lays them
// out with P the larger of 15 and the digit count. A double that 15 digits already name
// exactly gets the very text "%.15g" gives; the others get the 16 or 17 digits they need.
static char *Put_Shortest_Decimal(char *p, double d) {
    char sci[40];
    char *end = std::to_chars(sci, sci + sizeof sci - 1, d, std::chars_format::scientific).ptr;
    *end = 0;
    const char *e = (const char *)memchr(sci, 'e', (size_t)(end - sci));
    int exponent = atoi(e + 1);
    const char *m = sci;
    if (*m == '-') *p++ = *m++;
    char digits[20];
    int n = 0;
    for (; m < e; m++)
        if (*m != '.') digits[n++] = *m;
    int precision = n > 15 ? n : 15;
    if (exponent < -4 || exponent >= precision) {
        const char *body = sci + (sci[0] == '-');  // its sign is already written
        memcpy(p, body, (size_t)(end - body));
        return p + (end - body);
    }
    if (exponent < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > exponent; i--) *p++ = '0';
        memcpy(p, digits, (size_t)n);
        return p + n;
    }
    for (int i = 0; i <= exponent; i++) *p++ = i < n ? digits[i] : '0';
    *p++ = '.';
    if (n <= exponent + 1) {
        *p++ = '0';
        return p;
    }
    memcpy(p, digits + exponent + 1, (size_t)(n - exponent - 1));
    return p + (n - exponent - 1);
}

void Mold_Decimal(Series *out, double d, bool mold) {
    // Whole numbers below 1e15 print the same as "%.15g" would, without the library call.
    if (d == d && std::fabs(d) < 1e15 && d == std::trunc(d)) {
        char *p = Mold_Reserve(out, 24);
        if (d == 0 && std::signbit(d)) *p++ = '-';
        p = Put_Signed(p, (int64_t)d);
        *p++ = '.';
        *p++ = '0';
        Mold_Commit(out, p);
        return;
    }
    // Source form must load back as the same number; the plain form keeps 15 digits, so
    // 0.1 + 0.2 prints as 0.3.
    if (mold && std::isfinite(d)) {
        char *p = Mold_Reserve(out, 40);
        Mold_Commit(out, Put_Shortest_Decimal(p, d));
        return;
    }
    char buf[40];
    int n = snprintf(buf, sizeof buf, "%.15g", d);
    if (n < 0) n = 0;
    if (n >= (int)sizeof buf) n = (int)sizeof buf - 1;
    Append_Bytes(out, buf, (size_t)n);
    if (!memchr(buf, '.', (size_t)n) && !memchr(buf, 'e', (size_t)n) && !memchr(buf, 'n', (size_t)n) &&
        !memchr(buf, 'i', (size_t)n))
        Append_Bytes(out, ".0", 2);
}

// --- characters and strings -------------------------------------------------

// The second byte of a character's caret escape, or 0 when it is written as it is.
static uint8_t Escape_Table[256];

static const uint8_t *Escapes() {
    if (!Escape_Table['^']) {
        for (int c = 0; c < 32; c++) Escape_Table[c] = (uint8_t)(c + 64);
        Escape_Table['\n'] = '/';
        Escape_Table['\t'] = '-';
        Escape_Table[127] = '~';
        Escape_Table['^'] = '^';
    }
    return Escape_Table;
}

static void Mold_Escaped_Chars(Series *out, const uint8_t *text, size_t len, bool escape_quote, bool escape_caret) {
    const uint8_t *esc = Escapes();
    char *p = Mold_Reserve(out, len * 2);
    for (size_t i = 0; i < len; i++) {
        uint8_t c = text[i];
        if (esc[c] && (escape_caret || c != '^')) {
            *p++ = '^';
            *p++ = (char)esc[c];
        } else if (c == '"' && escape_quote) {
            *p++ = '^';
            *p++ = '"';
        } else {
            *p++ = (char)c;
        }
    }
    Mold_Commit(out, p);
}

void Mold_Escaped(Series *out, const uint8_t *text, size_t len, bool escape_quote) {
    Mold_Escaped_Chars(out, text, len, escape_quote, true);
}

// The scanner keeps the characters of a file, url, email, issue or tag token as they are,
// caret included, so a caret molds as itself and the token reads back unchanged.
void Mold_Token_Chars(Series *out, const uint8_t *text, size_t len) {
    Mold_Escaped_Chars(out, text, len, false, false);
}

void Mold_String(Series *out, const uint8_t *text, size_t len) {
    size_t quotes = 0, lines = 0, opens = 0, closes = 0;
    bool early_close = false;  // a '}' before its '{' would end the braced text too soon
    for (size_t i = 0; i < len; i++) {
        switch (text[i]) {
        case '"': quotes++; break;
        case '\n': lines++; break;
        case '{': opens++; break;
        case '}': early_close = early_close || ++closes > opens; break;
        default: break;
        }
    }
    if (len <= 50 && quotes == 0 && lines <= 2) {
        Append_Byte(out, '"');
        Mold_Escaped(out, text, len, false);
        Append_Byte(out, '"');
        return;
    }
    bool mark_braces = opens != closes || early_close;
    char *p = Mold_Reserve(out, len * 2 + 2);
    *p++ = '{';
    for (size_t i = 0; i < len; i++) {
        uint8_t c = text[i];
        if (c == '^' || (mark_braces && (c == '{' || c == '}'))) *p++ = '^';
        *p++ = (char)c;
    }
    *p++ = '}';
    Mold_Commit(out, p);
}

// --- binaries ---------------------------------------------------------------


static size_t Encode_Base64(char *p, const uint8_t *b, size_t len) {
    char *start = p;
    size_t i = 0;
    for (; i + 3 <= len; i += 3) {
        uint32_t n = (uint32_t)b[i] << 16 | (uint32_t)b[i + 1] << 8 | b[i + 2];
        *p++ = Base64_Alphabet[n >> 18];
        *p++ = Base64_Alphabet[(n >> 12) & 63];
        *p++ = Base64_Alphabet[(n >> 6) & 63];
        *p++ = Base64_Alphabet[n & 63];
    }
    if (i < len) {
        uint32_t n = (uint32_t)b[i] << 16 | (i + 1 < len ? (uint32_t)b[i + 1] << 8 : 0);
        *p++ = Base64_Alphabet[n >> 18];
        *p++ = Base64_Alphabet[(n >> 12) & 63];
        *p++ = i + 1 < len ? Base64_Alphabet[(n >> 6) & 63] : '=';
        *p++ = '=';
    }
    return (size_t)(p - start);
}

static void Mold_Base64(Series *out, const uint8_t *bytes, size_t len) {
    size_t enc_len = (len + 2) / 3 * 4;
    if (enc_len <= 64) {
        char *p = Mold_Reserve(out, enc_len + 5);
        memcpy(p, "64#{", 4);
        p += 4;
        p += Encode_Base64(p, bytes, len);
        *p++ = '}';
        Mold_Commit(out, p);
        return;
    }
    // Encode at the tail of the reserved room, then spread it into lines of 64.
    size_t lines = (enc_len + 63) / 64;
    size_t total = 5 + enc_len + lines + 1;
    char *p = Mold_Reserve(out, total + enc_len);
    char *encoded = p + total;
    Encode_Base64(encoded, bytes, len);
    memcpy(p, "64#{\n", 5);
    p += 5;
    for (size_t at = 0; at < enc_len; at += 64) {
        size_t n = enc_len - at < 64 ? enc_len - at : 64;
        memmove(p, encoded + at, n);
        p += n;
        *p++ = '\n';
    }
    *p++ = '}';
    Mold_Commit(out, p);
}

void Mold_Binary(Series *out, const uint8_t *bytes, size_t len, int base) {
    if (base == 64) {
        Mold_Base64(out, bytes, len);
        return;
    }
    if (base == 2) {
        char *p = Mold_Reserve(out, len * 8 + 4);
        memcpy(p, "2#{", 3);
        p += 3;
        for (size_t i = 0; i < len; i++)
            for (int bit = 7; bit >= 0; bit--) *p++ = (char)('0' + ((bytes[i] >> bit) & 1));
        *p++ = '}';
        Mold_Commit(out, p);
        return;
    }
    char *p = Mold_Reserve(out, len * 2 + 3);
    *p++ = '#';
    *p++ = '{';
    for (size_t i = 0; i < len; i++) {
        *p++ = Hex_Upper[bytes[i] >> 4];
        *p++ = Hex_Upper[bytes[i] & 15];
    }
    *p++ = '}';
    Mold_Commit(out, p);
}

static const Value *Object_Field(const Value *object, uint32_t sym) {
    if (!object || object->type != TYPE_OBJECT || !object->context) return nullptr;
    return Find_Word_Sym(object->context, sym);
}

int Binary_Base() {
    if (!Root_Context) return 16;
    static uint32_t sym_system = Symbol_Of("system");
    static uint32_t sym_options = Symbol_Of("options");
    static uint32_t sym_base = Symbol_Of("binary-base");
    const Value *system = Find_Word_Sym(Root_Context, sym_system);
    const Value *base = Object_Field(Object_Field(system, sym_options), sym_base);
    if (!base || base->type != TYPE_INTEGER) return 16;
    return base->integer == 2 || base->integer == 64 ? (int)base->integer : 16;
}

// --- times, dates, money ----------------------------------------------------

void Mold_Time(Series *out, int64_t seconds, int32_t nanos) {
    // Arithmetic keeps seconds and nanoseconds apart, so their signs may differ: the text
    // is the sign and magnitude of the whole duration.
    char *p = Mold_Reserve(out, 48);
    __int128 total = (__int128)seconds * 1000000000 + nanos;
    if (total < 0) {
        *p++ = '-';
        total = -total;
    }
    uint64_t mag = (uint64_t)(total / 1000000000);
    nanos = (int32_t)(total % 1000000000);
    if (mag == 0 && nanos == 0) {
        memcpy(p, "0:00", 4);
        Mold_Commit(out, p + 4);
        return;
    }
    uint64_t s = mag % 60;
    p = Put_Unsigned(p, mag / 3600);
    *p++ = ':';
    p = Put_Two(p, (int64_t)(mag % 3600 / 60));
    if (s || nanos) {
        *p++ = ':';
        p = Put_Two(p, (int64_t)s);
    }
    if (nanos > 0) {
        *p++ = '.';
        p = Put_Fraction(p, nanos);
    }
    Mold_Commit(out, p);
}

static const char Month_Names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

void Mold_Date(Series *out, const Value *v) {
    int64_t year;
    int month, day;
    Date_Parts parts = Date_Of(v);
    Civil_From_Days(parts.day, &year, &month, &day);
    char *p = Mold_Reserve(out, 192);
    p = Put_Signed(p, day);
    *p++ = '-';
    memcpy(p, Month_Names + 3 * (month >= 1 && month <= 12 ? month - 1 : 0), 3);
    p += 3;
    *p++ = '-';
    if (year >= 0) {
        for (int64_t w = 1000; w > 1 && year < w; w /= 10) *p++ = '0';
        p = Put_Unsigned(p, (uint64_t)year);
    } else {
        p += snprintf(p, 24, "%04lld", (long long)year);
    }
    if (v->flags & VALUE_HAS_TIME) {
        int64_t secs = parts.secs;
        *p++ = '/';
        p = Put_Signed(p, secs / 3600);
        *p++ = ':';
        p = Put_Two(p, secs % 3600 / 60);
        if (parts.nanos > 0) {
            *p++ = ':';
            p = Put_Two(p, secs % 60);
            *p++ = '.';
            p = Put_Fraction(p, parts.nanos);
        } else if (secs % 60 != 0) {
            *p++ = ':';
            p = Put_Two(p, secs % 60);
        }
        int32_t zone = parts.zone;
        if (zone != 0) {
            int64_t mag = zone < 0 ? -(int64_t)zone : zone;
            *p++ = zone < 0 ? '-' : '+';
            p = Put_Signed(p, mag / 60);
            *p++ = ':';
            p = Put_Two(p, mag % 60);
        }
    }
    Mold_Commit(out, p);
}

void Mold_Money(Series *out, int64_t amount) {
    char *p = Mold_Reserve(out, 28);
    uint64_t mag = (uint64_t)amount;
    if (amount < 0) {
        *p++ = '-';
        mag = 0 - (uint64_t)amount;
    }
    *p++ = '$';
    p = Put_Unsigned(p, mag / 10000);
    *p++ = '.';
    p = Put_Two(p, (int64_t)(mag % 10000 / 100));
    Mold_Commit(out, p);
}

// --- tuples and bitsets -----------------------------------------------------

void Mold_Tuple(Series *out, const Value *v) {
    int len = v->tuple_len < 1 ? 3 : (v->tuple_len > 10 ? 10 : v->tuple_len);
    char *p = Mold_Reserve(out, 40);
    for (int i = 0; i < len; i++) {
        if (i) *p++ = '.';
        p = Put_Unsigned(p, Tuple_Bytes(v)[i]);
    }
    Mold_Commit(out, p);
}

void Mold_Bitset(Series *out, const Value *v) {
    Series *bits = v->series;
    int32_t n = bits ? (bits->length < 32 ? bits->length : 32) : 0;
    char *p = Mold_Reserve(out, 20 + 2 * 32);
    memcpy(p, "make bitset! #{\n", 16);
    p += 16;
    for (int32_t i = 0; i < n; i++) {
        *p++ = Hex_Upper[bits->data.bytes[i] >> 4];
        *p++ = Hex_Upper[bits->data.bytes[i] & 15];
    }
    if (n == 32) *p++ = '\n';
    *p++ = '}';
    Mold_Commit(out, p);
}
