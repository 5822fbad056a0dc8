// The conversion natives to-logic .. to-file: each turns any value into its datatype by a
// fixed table of rules, falling back to a plain default instead of failing. `to` and
// `make` reach the same rules through the To_ routines.
#include "eval/convert.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/intern.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/function.h"
#include "core/arith.h"
#include "text/mold.h"
#include "text/scan.h"

// The text of a text series from its index (a NUL-terminated view of the series itself).
static const char *Text_From_Index(const Value *v) { return Text_At(v->series, Value_Index_Clamped(v)); }

int64_t Spec_Item_Integer(const Value *item) {
    switch (item->type) {
    case TYPE_INTEGER: return item->integer;
    case TYPE_DECIMAL: return Round_Half_Away(item->decimal);
    case TYPE_CHAR: return item->chr;
    default: return 0;
    }
}

static uint8_t Clamp_Byte(int64_t n) { return n < 0 ? 0 : (n > 255 ? 255 : (uint8_t)n); }

// A tuple of len parts (at least 3); a 4-part result whose fourth part is 255 is a colour
// without transparency and counts as 3 parts, and short tuples carry 255 in the fourth byte.
static void Finish_Parts(Value *out, const uint8_t *parts, int len) {
    if (len < 3) len = 3;
    Clear_Value(out);
    out->type = TYPE_TUPLE;
    memcpy(Tuple_Bytes(out), parts, (size_t)len);
    if (len == 4 && parts[3] == 255) len = 3;
    if (len < 4) Tuple_Bytes(out)[3] = 255;
    out->tuple_len = (uint8_t)len;
}

void To_Logic(Value *out, const Value *v) {
    if (v->type == TYPE_LOGIC) *out = *v;
    else Set_Logic(out, Value_Is_True(v));
}

// Reads a whole number the way the integer conversion does: white space, a sign, digits.
// A number past the 64-bit range is out of range, not held at the nearest end.
static bool Read_Integer_Text(const char *text, int64_t *n) {
    const char *p = text;
    while (isspace((unsigned char)*p)) p++;
    if (*p == '+' || *p == '-') p++;
    if (!isdigit((unsigned char)*p)) return false;
    errno = 0;
    *n = strtoll(text, nullptr, 10);
    if (errno == ERANGE) Throw_Error("out-of-range", text);
    return true;
}

// A decimal truncated toward zero; one that no 64-bit integer holds is out of range.
static int64_t Decimal_To_Integer(const Value *v) {
    double t = std::trunc(v->decimal);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) Throw_Error("out-of-range", Mold_To_Text(v));
    return (int64_t)t;
}

void To_Integer(Value *out, const Value *v) {
    int64_t n = 0;
    switch (v->type) {
    case TYPE_LOGIC: n = v->logic ? 1 : 0; break;
    case TYPE_INTEGER: n = v->integer; break;
    case TYPE_DECIMAL: n = Decimal_To_Integer(v); break;
    case TYPE_CHAR: n = v->chr; break;
    case TYPE_PAIR: n = Pair_X(v); break;
    case TYPE_TIME: n = v->seconds; break;
    case TYPE_MONEY: n = v->integer / 10000; break;
    case TYPE_STRING: {
        const char *text = Text_From_Index(v);
        if (!Read_Integer_Text(text, &n)) Throw_Error("invalid-arg", "to-integer", text);
        break;
    }
    default: break;
    }
    Set_Integer(out, n);
}

void To_Decimal(Value *out, const Value *v) {
    double d = 0.0;
    switch (v->type) {
    case TYPE_INTEGER: d = (double)v->integer; break;
    case TYPE_DECIMAL: d = v->decimal; break;
    case TYPE_STRING: d = strtod(Text_From_Index(v), nullptr); break;
    case TYPE_TIME: d = (double)v->seconds + v->nanos / 1e9; break;
    case TYPE_MONEY: d = (double)v->integer / 10000.0; break;
    default: break;
    }
    Set_Decimal(out, d);
}

void To_Char(Value *out, const Value *v) {
    uint8_t c = 0;
    if (v->type == TYPE_CHAR) c = v->chr;
    else if (v->type == TYPE_INTEGER) c = (uint8_t)(v->integer & 255);
    else if (v->type == TYPE_STRING && Value_Remaining(v) > 0) c = (uint8_t)*Text_From_Index(v);
    Set_Char(out, c);
}

// Up to ten dotted whole numbers ("300.-4.5"), each clamped to a byte; returns the count.
static int Read_Tuple_Text(const char *p, uint8_t *parts) {
    int n = 0;
    while (n < 10) {
        const char *start = p;
        if (*p == '+' || *p == '-') p++;
        if (!isdigit((unsigned char)*p)) break;
        while (isdigit((unsigned char)*p)) p++;
        parts[n++] = Clamp_Byte(strtoll(start, nullptr, 10));
        if (*p != '.') break;
        p++;
    }
    return n;
}

void To_Tuple(Value *out, const Value *v) {
    uint8_t parts[10] = {0};
    int len = 4;
    switch (v->type) {
    case TYPE_TUPLE: *out = *v; return;
    case TYPE_INTEGER: case TYPE_DECIMAL: case TYPE_CHAR: {
        uint32_t n = (uint32_t)(uint64_t)Spec_Item_Integer(v);
        for (int i = 0; i < 4; i++) parts[i] = (uint8_t)(n >> (24 - 8 * i));
        break;
    }
    case TYPE_PAIR:
        parts[0] = (uint8_t)(Pair_X(v) & 255);
        parts[1] = (uint8_t)(Pair_Y(v) & 255);
        len = 3;
        break;
    case TYPE_STRING: len = Read_Tuple_Text(Text_From_Index(v), parts); break;
    case TYPE_BINARY: {
        int32_t avail = Value_Remaining(v);
        len = avail > 4 ? 4 : avail;
        memcpy(parts, Bytes_At(v->series, Value_Index_Clamped(v)), (size_t)len);
        break;
    }
    case TYPE_BLOCK: case TYPE_PAREN: {
        int32_t at = Value_Index_Clamped(v), avail = Value_Remaining(v);
        if (avail > 10) Throw_Error("out-of-range", "11");
        for (int i = 0; i < avail; i++) parts[i] = Clamp_Byte(Spec_Item_Integer(Cell_At(v->series, at + i)));
        len = avail;
        break;
    }
    default: break;
    }
    Finish_Parts(out, parts, len);
}

// A number at *p for a pair: sign, digits and a fraction, rounded half away from zero.
// Hexadecimal and exponent forms are not numbers here ("0x5" is the pair 0x5).
static int64_t Read_Pair_Number(const char **cursor) {
    const char *p = *cursor, *start;
    while (isspace((unsigned char)*p)) p++;
    start = p;
    if (*p == '+' || *p == '-') p++;
    while (isdigit((unsigned char)*p)) p++;
    if (*p == '.' && isdigit((unsigned char)p[1])) {
        p++;
        while (isdigit((unsigned char)*p)) p++;
    }
    std::string number(start, (size_t)(p - start));
    *cursor = p;
    return Round_Half_Away(strtod(number.c_str(), nullptr));
}

void To_Pair(Value *out, const Value *v) {
    int64_t x = 0, y = 0;
    switch (v->type) {
    case TYPE_PAIR: *out = *v; return;
    case TYPE_INTEGER: case TYPE_DECIMAL: case TYPE_CHAR: x = y = Spec_Item_Integer(v); break;
    case TYPE_TUPLE: x = Tuple_Bytes(v)[0]; y = Tuple_Bytes(v)[1]; break;
    case TYPE_STRING: {
        const char *p = Text_From_Index(v);
        x = y = Read_Pair_Number(&p);
        if (*p == 'x' || *p == 'X') {
            p++;
            y = Read_Pair_Number(&p);
        }
        break;
    }
    case TYPE_BLOCK: case TYPE_PAREN: {
        int32_t at = Value_Index_Clamped(v), avail = Value_Remaining(v);
        if (avail > 0) x = y = Spec_Item_Integer(Cell_At(v->series, at));
        if (avail > 1) y = Spec_Item_Integer(Cell_At(v->series, at + 1));
        break;
    }
    default: break;
    }
    Set_Pair(out, x, y);
}

void To_String(Value *out, const Value *v) {
    if (v->type == TYPE_STRING) *out = *v;
    else Set_String(out, Form_To_Text(v));
}

void To_Binary(Value *out, const Value *v) {
    switch (v->type) {
    case TYPE_BINARY: *out = *v; return;
    case TYPE_STRING:
        Set_Binary(out, Bytes_At(v->series, Value_Index_Clamped(v)), (size_t)Value_Remaining(v));
        return;
    case TYPE_CHAR: Set_Binary(out, &v->chr, 1); return;
    case TYPE_TUPLE: {
        int len = v->tuple_len < 1 ? 3 : (v->tuple_len > 10 ? 10 : v->tuple_len);
        Set_Binary(out, Tuple_Bytes(v), (size_t)len);
        return;
    }
    default: {
        const char *text = Form_To_Text(v);
        Set_Binary(out, (const uint8_t *)text, strlen(text));
        return;
    }
    }
}

// Loads text into a block; a loaded block keeps no mark of a line break at its tail.
static void Load_Block(Value *out, const char *text, size_t len) {
    Scan_Source(out, text, len);
    out->series->tail_newline = 0;
}

void To_Block(Value *out, const Value *v) {
    switch (v->type) {
    case TYPE_BLOCK: *out = *v; return;
    case TYPE_STRING: Load_Block(out, Text_From_Index(v), (size_t)Value_Remaining(v)); return;
    case TYPE_BINARY: {
        // bytes are scanned as text, so a NUL inside ends it like any other text
        const char *bytes = (const char *)v->series->data.bytes;
        Load_Block(out, bytes, strnlen(bytes, (size_t)v->series->length));
        return;
    }
    default:
        Set_Block(out);
        Append_Value(out->series, v);
        return;
    }
}

void To_Word_Type(Value *out, int type, const Value *v, bool strings_by_text) {
    if (Is_Word_Type(v->type)) Set_Word_Sym(out, type, Word_Name(v), v->sym);
    else if (strings_by_text && v->type == TYPE_STRING) Set_Word(out, type, Text_From_Index(v));
    else Set_Word(out, type, Form_To_Text(v));
}

void To_File(Value *out, const Value *v) {
    if (v->type == TYPE_STRING) Set_String_Len(out, Text_From_Index(v), (size_t)Value_Remaining(v));
    else Set_String(out, "");
    out->type = TYPE_FILE;
}

// --- the natives ------------------------------------------------------------

void N_to_logic(Value *out, Value *args, int) { To_Logic(out, &args[0]); }
void N_to_integer(Value *out, Value *args, int) { To_Integer(out, &args[0]); }
void N_to_decimal(Value *out, Value *args, int) { To_Decimal(out, &args[0]); }
void N_to_char(Value *out, Value *args, int) { To_Char(out, &args[0]); }
void N_to_tuple(Value *out, Value *args, int) { To_Tuple(out, &args[0]); }
void N_to_pair(Value *out, Value *args, int) { To_Pair(out, &args[0]); }
void N_to_string(Value *out, Value *args, int) { To_String(out, &args[0]); }
void N_to_binary(Value *out, Value *args, int) { To_Binary(out, &args[0]); }
void N_to_block(Value *out, Value *args, int) { To_Block(out, &args[0]); }
void N_to_word(Value *out, Value *args, int) { To_Word_Type(out, TYPE_WORD, &args[0], true); }
void N_to_lit_word(Value *out, Value *args, int) { To_Word_Type(out, TYPE_LIT_WORD, &args[0], false); }
void N_to_set_word(Value *out, Value *args, int) { To_Word_Type(out, TYPE_SET_WORD, &args[0], false); }
void N_to_get_word(Value *out, Value *args, int) { To_Word_Type(out, TYPE_GET_WORD, &args[0], false); }
void N_to_refinement(Value *out, Value *args, int) { To_Word_Type(out, TYPE_REFINEMENT, &args[0], false); }
void N_to_file(Value *out, Value *args, int) { To_File(out, &args[0]); }
