// Shared pieces of the scanner rooms (scan.cpp, scan_text.cpp, scan_number.cpp): the
// cursor record, the character classes and the routines each room gives the dispatcher.
// Every read goes through Peek, so no step looks past the end of the text.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

struct Series;

struct Scanner {
    const char *p;        // the cursor
    const char *end;      // one past the last byte of the text
    Series *open_lists;   // blocks and parens still open, outermost first
    const char *gt_from;  // tag look-ahead cache: the first '>' at or after gt_from
    const char *gt_at;    // ... is here (null: there is none)
    int path_parens;      // parens of paths being scanned inside one another
};

enum : uint8_t {
    CC_BLANK = 1,   // tab, line feed, carriage return, space
    CC_STOP = 2,    // ends a token: blanks, " ( ) [ ] { } ; and the NUL byte
    CC_DIGIT = 4,
    CC_HEX = 8,
    CC_LETTER = 16,
};

extern const uint8_t Scan_Class[256];

// The byte at q, or 0 at the end of the text (a NUL byte also ends it).
inline int Peek(const Scanner *s, const char *q) { return q < s->end ? (uint8_t)*q : 0; }
inline bool Is_Digit(int c) { return Scan_Class[(uint8_t)c] & CC_DIGIT; }
inline bool Is_Hex(int c) { return Scan_Class[(uint8_t)c] & CC_HEX; }
inline bool Is_Letter(int c) { return Scan_Class[(uint8_t)c] & CC_LETTER; }
inline bool Is_Blank(int c) { return Scan_Class[(uint8_t)c] & CC_BLANK; }
inline int Hex_Value(int c) { return c <= '9' ? c - '0' : (c | 32) - 'a' + 10; }
inline int Lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Where the token starting at q ends (before the first delimiter or the end).
const char *Token_End(const Scanner *s, const char *q);
// End of the longest prefix at q in decimal number syntax ([sign] digits [. digits]
// [e [sign] digits], or a leading dot); q itself when there is no digit in the mantissa.
const char *Decimal_Span(const Scanner *s, const char *q);
// Reads [a, b) as a decimal number.
double Text_To_Decimal(const char *a, const char *b);
// Rounds half away from zero into the 64-bit range (NaN gives 0).
int64_t Round_To_Int64(double d);

// Makes room for needed elements in a series that only the scanner holds so far. The old
// buffer goes back to the collector at once, so big lists and strings grow without
// leaving a trail of dead copies behind them.
void Reserve_Private(Series *s, int64_t needed);

// One caret-escaped character at *q (never called at the end of the text).
int Escape_At(const Scanner *s, const char **q);

// Each reader starts with the cursor on the form's first character and leaves it after the form.
void Scan_Quoted(Scanner *s, Value *out);
void Scan_Braced(Scanner *s, Value *out);
void Scan_Char(Scanner *s, Value *out);
void Scan_Binary_16(Scanner *s, Value *out);
void Scan_Binary_64(Scanner *s, Value *out);
void Scan_Constructed(Scanner *s, Value *out);
void Scan_Issue(Scanner *s, Value *out);
void Scan_File(Scanner *s, Value *out);
bool Tag_Follows(Scanner *s);
void Scan_Tag(Scanner *s, Value *out);
// For a letter-initial token [p, e): url! or email! when it qualifies.
bool Scan_Url_Or_Email(Scanner *s, const char *e, Value *out);

void Scan_Number(Scanner *s, Value *out);
void Scan_Decimal(Scanner *s, Value *out);
bool Scan_Money(Scanner *s, Value *out);
// -$5.00 and +$5.00: a signed money literal, as the molder writes negative amounts.
bool Scan_Signed_Money(Scanner *s, Value *out);

void Scan_Word_Forms(Scanner *s, Value *out);
