// Constructors that fill value cells, the datatype name table and the truth rule.
#include "core/value.h"

#include <cstring>

#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"

// Indexed by type code and listed in the same order as Type_Code, one name for each of the 41
// codes, so Type_Names[TYPE_TAG] is "tag!".
static const char *const Type_Names[TYPE_COUNT] = {
    "none!", "unset!", "logic!", "integer!", "decimal!", "char!", "tuple!", "pair!",
    "string!", "binary!", "block!", "word!", "set-word!", "get-word!", "lit-word!",
    "refinement!", "paren!", "path!", "file!", "url!", "email!", "issue!", "tag!",
    "object!", "function!", "native!", "op!", "datatype!", "error!", "time!", "date!",
    "money!", "image!", "vector!", "bitset!", "set-path!", "get-path!", "lit-path!",
    "library!", "routine!", "struct!",
};

const char *Type_Code_Name(int code) {
    if (code < 0 || code >= TYPE_COUNT) return "?";
    return Type_Names[code];
}

const char *Type_Name(const Value *v) {
    // A datatype! cell is named by the type it stands for, so the datatype integer! yields
    // "integer!" rather than "datatype!".
    if (v->type == TYPE_DATATYPE) return Type_Code_Name(v->datatype);
    return Type_Code_Name(v->type);
}


void Set_Tuple(Value *v, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Clear_Value(v);
    v->type = TYPE_TUPLE;
    uint8_t *parts = Tuple_Bytes(v);
    parts[0] = r;
    parts[1] = g;
    parts[2] = b;
    parts[3] = a;
    // A fully opaque colour keeps three parts: (255, 0, 0, 255) gives length 3, while an alpha of
    // 128 gives length 4.
    v->tuple_len = a == 255 ? 3 : 4;
}

void Set_Time(Value *v, int64_t seconds, int32_t nanos) {
    Clear_Value(v);
    v->type = TYPE_TIME;
    v->seconds = seconds;
    v->nanos = nanos;
}

void Set_Pair(Value *v, int64_t x, int64_t y) {
    Clear_Value(v);
    v->type = TYPE_PAIR;
    // The pair stays in the cell only when both coordinates survive a round trip through int32.
    // For example, x = 3000000000 fails that check and is boxed.
    if (x == (int32_t)x && y == (int32_t)y) {
        v->pair.x = (int32_t)x;
        v->pair.y = (int32_t)y;
        return;
    }
    Pair_Record *big = static_cast<Pair_Record *>(Mem_Alloc_Atomic(sizeof(Pair_Record)));
    big->x = x;
    big->y = y;
    // Pair_X and Pair_Y test this bit to choose between the inline parts and the record.
    v->flags = VALUE_BOXED;
    v->big_pair = big;
}

// A date is packed into the cell when its day fits 32 bits, its seconds 17 (a day has 86400),
// its nanoseconds 30 and its zone 16; any other is kept in a record. Every date has one form.
enum : uint64_t { Date_Secs_Bits = 17, Date_Nanos_Bits = 30, Date_Zone_Bits = 16 };
// The three fields take 17 + 30 + 16 = 63 bits, with the lowest bits holding the seconds.
static_assert(Date_Secs_Bits + Date_Nanos_Bits + Date_Zone_Bits <= 64, "a packed date fits the payload");

Date_Parts Date_Of(const Value *v) {
    if (v->flags & VALUE_BOXED) return *v->big_date;
    uint64_t bits = v->date_bits;
    Date_Parts d;
    d.day = v->day;
    d.secs = (int64_t)(bits & ((1ull << Date_Secs_Bits) - 1));
    d.nanos = (int32_t)((bits >> Date_Secs_Bits) & ((1ull << Date_Nanos_Bits) - 1));
    // The top 16 bits are read back as a signed zone. A zone of -300 is stored as 0xFED4 (65236)
    // and reads back as -300.
    d.zone = (int16_t)(uint16_t)(bits >> (Date_Secs_Bits + Date_Nanos_Bits));
    return d;
}

void Set_Date(Value *v, const Date_Parts &d, bool has_time) {
    Clear_Value(v);
    v->type = TYPE_DATE;
    v->flags = has_time ? VALUE_HAS_TIME : 0;
    // Seconds must fit 17 bits (up to 131071, more than a day's 86400), nanoseconds 30 bits (up to
    // 1073741823) and the int32 zone must fit int16. Any other date falls through to a boxed
    // record.
    if (d.day == (int32_t)d.day && d.secs >= 0 && d.secs < (1ll << Date_Secs_Bits) && d.nanos >= 0 &&
        d.nanos < (1 << Date_Nanos_Bits) && d.zone == (int16_t)d.zone) {
        v->day = (int32_t)d.day;
        v->date_bits = (uint64_t)d.secs | (uint64_t)d.nanos << Date_Secs_Bits |
                       (uint64_t)(uint16_t)d.zone << (Date_Secs_Bits + Date_Nanos_Bits);
        return;
    }
    Date_Parts *big = static_cast<Date_Parts *>(Mem_Alloc_Atomic(sizeof(Date_Parts)));
    *big = d;
    // The boxed bit is OR-ed in so the time bit set above is kept.
    v->flags |= VALUE_BOXED;
    v->big_date = big;
}

// Only the low 24 bits of the spelling are kept, spread over bytes 1 to 3. Word_Spelling reads
// them back by taking the cell's first 32 bits and shifting off the type byte.
static inline void Put_Spelling(Value *v, uint32_t spelling) {
    v->flags = (uint8_t)spelling;
    v->tuple_len = (uint8_t)(spelling >> 8);
    v->spare = (uint8_t)(spelling >> 16);
}

void Set_Word_Sym(Value *v, int type, const char *interned, uint32_t sym) {
    Clear_Value(v);
    v->type = (Type_Code)type;
    Put_Spelling(v, Spelling_Of_Interned(interned));
    v->sym = sym;
    v->binding = nullptr;
}

void Set_Word(Value *v, int type, const char *text) {
    uint32_t sym;
    // The symbol id is filled in by the interning call.
    const char *name = Intern_Name_Sym(text, strlen(text), &sym);
    Set_Word_Sym(v, type, name, sym);
}

void Set_Series(Value *v, int type, Series *s, int32_t index) {
    Clear_Value(v);
    v->type = (Type_Code)type;
    v->series = s;
    v->index = index;
}

void Set_String_Len(Value *v, const char *text, size_t len) {
    // The new series is sized to exactly len, so the append that follows needs no growth.
    Series *s = Make_Series(KIND_TEXT, (int64_t)len);
    Append_Bytes(s, text, len);
    Set_Series(v, TYPE_STRING, s, 0);
}

void Set_String(Value *v, const char *text) { Set_String_Len(v, text, strlen(text)); }

void Set_Binary(Value *v, const uint8_t *bytes, size_t len) {
    Series *s = Make_Series(KIND_BYTES, (int64_t)len);
    Append_Bytes(s, bytes, len);
    Set_Series(v, TYPE_BINARY, s, 0);
}

// The new block starts empty with room for eight cells, at index 0.
void Set_Block(Value *v) { Set_Series(v, TYPE_BLOCK, Make_Series(KIND_CELLS, 8), 0); }

void Set_Object(Value *v, Context *ctx) {
    Clear_Value(v);
    v->type = TYPE_OBJECT;
    v->context = ctx;
}

// The first 64 bits of a value's data, read as an integer: a number's own, a tuple's first eight
// parts, a pair's x, a time's seconds, a date's day, a word's spelling, anything else's record.
int64_t Payload_Integer(const Value *v) {
    switch (v->type) {
    case TYPE_TUPLE: {
        int64_t n;
        // These are the eight bytes starting at the cell's fourth byte, so on this little-endian
        // layout the first part is the lowest byte of the result.
        memcpy(&n, Tuple_Bytes(v), sizeof n);
        return n;
    }
    case TYPE_PAIR: return Pair_X(v);
    case TYPE_DATE: return Date_Of(v).day;
    case TYPE_WORD:
    case TYPE_SET_WORD:
    case TYPE_GET_WORD:
    case TYPE_LIT_WORD:
    // For any word type the result is the address of its interned name.
    case TYPE_REFINEMENT: return (int64_t)(intptr_t)Word_Name(v);
    // Every other type yields the raw integer member, so a decimal gives its bit pattern and a
    // series value gives its pointer.
    default: return v->integer;
    }
}
