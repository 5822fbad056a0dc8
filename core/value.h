// The value cell: one compact tagged record holds every datum of the language.
// The type code picks which member of the payload is live; whatever a cell points at
// (series, contexts, function and image records) is shared by every copy of the cell.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

enum Type_Code : uint8_t {
    TYPE_NONE = 0, TYPE_UNSET, TYPE_LOGIC, TYPE_INTEGER, TYPE_DECIMAL, TYPE_CHAR,
    TYPE_TUPLE, TYPE_PAIR, TYPE_STRING, TYPE_BINARY, TYPE_BLOCK, TYPE_WORD,
    TYPE_SET_WORD, TYPE_GET_WORD, TYPE_LIT_WORD, TYPE_REFINEMENT, TYPE_PAREN,
    TYPE_PATH, TYPE_FILE, TYPE_URL, TYPE_EMAIL, TYPE_ISSUE, TYPE_TAG, TYPE_OBJECT,
    TYPE_FUNCTION, TYPE_NATIVE, TYPE_OP, TYPE_DATATYPE, TYPE_ERROR, TYPE_TIME,
    TYPE_DATE, TYPE_MONEY, TYPE_IMAGE, TYPE_VECTOR, TYPE_BITSET, TYPE_SET_PATH,
    TYPE_GET_PATH, TYPE_LIT_PATH, TYPE_LIBRARY, TYPE_ROUTINE, TYPE_STRUCT,
    TYPE_COUNT  // 41
};

struct Series;
struct Context;
struct Function_Record;
struct Error_Record;
struct Image_Record;
struct Foreign_Record;

// Value cell flags.
enum : uint8_t {
    VALUE_HAS_TIME = 1,  // date!: carries a time of day
    VALUE_BOXED = 2,     // pair!, date!: the parts did not fit the cell and sit in a record
};

// The parts of a pair or a date that did not fit the cell. A record is never changed once
// made: every copy of the cell shares it, so a changed part makes a new record.
struct Pair_Record {
    int64_t x, y;
};
struct Date_Parts {
    int64_t day;    // days since the calendar's epoch
    int64_t secs;   // seconds into the day
    int32_t nanos;
    int32_t zone;   // minutes east of UTC
};

// Two machine words. The first holds the type, the flags and a 32-bit field (a series' index,
// a word's symbol, a time's nanoseconds, a date's day); the second is the payload. A word's
// spelling number takes the three bytes after the type, a tuple's parts the thirteen bytes
// from the fourth on.
struct Value {
    Type_Code type;
    uint8_t flags;
    uint8_t tuple_len;  // tuple!: number of parts, 1..10
    uint8_t spare;
    union {
        int32_t index;      // series-like and image!: 0-based position
        uint32_t sym;       // words: case-folded symbol id
        int32_t nanos;      // time!
        int32_t day;        // date!, unless boxed
    };
    union {
        int64_t integer;            // integer!, money! (ten-thousandths)
        double decimal;             // decimal!
        uint8_t chr;                // char!
        int32_t logic;              // logic!
        Type_Code datatype;         // datatype!
        struct { int32_t x, y; } pair;  // pair!, unless boxed
        Pair_Record *big_pair;      // pair!, boxed
        int64_t seconds;            // time!
        uint64_t date_bits;         // date!: seconds, nanoseconds and zone packed, unless boxed
        Date_Parts *big_date;       // date!, boxed
        Series *series;             // series types, bitset!
        Context *binding;           // words: null when unbound
        Context *context;           // object!
        Function_Record *func;      // function!, native!, op!, routine!
        Error_Record *error;        // error!
        Image_Record *image;        // image!
        Foreign_Record *foreign;    // library!, struct!
    };
};

static_assert(sizeof(Value) == 16, "the value cell is two machine words");
static_assert(std::endian::native == std::endian::little, "a word's spelling number is read as the cell's first word");

// Error details live in a record of their own so the cell stays small.
struct Error_Record {
    int32_t code;
    const char *type;
    const char *id;
    const char *args[3];
    int32_t arg_kinds[3];   // 0 none, 1 lit-word, 2 string, 3 type list, 4 word
    Series *near;
};

// --- type tests -----------------------------------------------------------

inline bool Is_Word_Type(int t) { return t >= TYPE_WORD && t <= TYPE_REFINEMENT; }
inline bool Is_Bindable_Word(int t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }
inline bool Is_Block_Type(int t) {
    return t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_PATH ||
           (t >= TYPE_SET_PATH && t <= TYPE_LIT_PATH);
}
inline bool Is_Path_Type(int t) {
    return t == TYPE_PATH || (t >= TYPE_SET_PATH && t <= TYPE_LIT_PATH);
}
inline bool Is_Text_Type(int t) {
    return t == TYPE_STRING || (t >= TYPE_FILE && t <= TYPE_TAG);
}
inline bool Is_Byte_Series_Type(int t) { return Is_Text_Type(t) || t == TYPE_BINARY; }
inline bool Has_Series(int t) { return Is_Block_Type(t) || Is_Byte_Series_Type(t); }
// The series-like set used by index movement: strings, binaries, blocks, parens and images.
inline bool Is_Series_Like(int t) {
    return t == TYPE_STRING || t == TYPE_BINARY || t == TYPE_BLOCK || t == TYPE_PAREN ||
           (t >= TYPE_FILE && t <= TYPE_TAG) || t == TYPE_IMAGE;
}
inline bool Is_Function_Type(int t) {
    return t == TYPE_FUNCTION || t == TYPE_NATIVE || t == TYPE_OP || t == TYPE_ROUTINE;
}

// --- constructors ---------------------------------------------------------

inline void Clear_Value(Value *v) { memset(v, 0, sizeof(Value)); }
inline void Set_None(Value *v) { Clear_Value(v); }
inline void Set_Unset(Value *v) { Clear_Value(v); v->type = TYPE_UNSET; }
inline void Set_Logic(Value *v, int flag) { Clear_Value(v); v->type = TYPE_LOGIC; v->logic = flag != 0; }
inline void Set_Integer(Value *v, int64_t n) { Clear_Value(v); v->type = TYPE_INTEGER; v->integer = n; }
inline void Set_Decimal(Value *v, double d) { Clear_Value(v); v->type = TYPE_DECIMAL; v->decimal = d; }
inline void Set_Char(Value *v, uint8_t c) { Clear_Value(v); v->type = TYPE_CHAR; v->chr = c; }
inline void Set_Money(Value *v, int64_t amount) { Clear_Value(v); v->type = TYPE_MONEY; v->integer = amount; }
inline void Set_Datatype(Value *v, int code) { Clear_Value(v); v->type = TYPE_DATATYPE; v->datatype = (Type_Code)code; }
void Set_Pair(Value *v, int64_t x, int64_t y);
inline int64_t Pair_X(const Value *v) { return v->flags & VALUE_BOXED ? v->big_pair->x : v->pair.x; }
inline int64_t Pair_Y(const Value *v) { return v->flags & VALUE_BOXED ? v->big_pair->y : v->pair.y; }
// A tuple's parts: up to thirteen bytes from the cell's fourth byte on.
inline uint8_t *Tuple_Bytes(Value *v) { return reinterpret_cast<uint8_t *>(v) + 3; }
inline const uint8_t *Tuple_Bytes(const Value *v) { return reinterpret_cast<const uint8_t *>(v) + 3; }
// A date's parts, wherever they are kept; Set_Date keeps the flags' time bit as given.
Date_Parts Date_Of(const Value *v);
void Set_Date(Value *v, const Date_Parts &parts, bool has_time);
inline bool Date_Has_Time(const Value *v) { return v->flags & VALUE_HAS_TIME; }
// A word's spelling: the interned text it was written with (its number is in the cell).
extern const char **Spelling_Names;
inline uint32_t Word_Spelling(const Value *v) {
    uint32_t head;  // the type, then the three bytes of the number, lowest first
    memcpy(&head, v, sizeof head);
    return head >> 8;
}
inline const char *Word_Name(const Value *v) { return Spelling_Names[Word_Spelling(v)]; }
void Set_Tuple(Value *v, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void Set_Time(Value *v, int64_t seconds, int32_t nanos);
// A word of type 11..15 with an interned name, unbound.
void Set_Word(Value *v, int type, const char *text);
void Set_Word_Sym(Value *v, int type, const char *interned, uint32_t sym);
void Set_String(Value *v, const char *text);
void Set_String_Len(Value *v, const char *text, size_t len);
void Set_Binary(Value *v, const uint8_t *bytes, size_t len);
void Set_Block(Value *v);
// A series value of the given type over an existing series.
void Set_Series(Value *v, int type, Series *s, int32_t index);
void Set_Object(Value *v, Context *ctx);

inline bool Value_Is_True(const Value *v) {
    switch (v->type) {
    case TYPE_NONE:
    case TYPE_UNSET: return false;
    case TYPE_LOGIC: return v->logic != 0;
    default: return true;
    }
}
// The first 64 bits of a value's data read as an integer (what a decimal is compared with, and
// what seeds the random numbers): a tuple's first eight parts, a pair's x, a date's day...
int64_t Payload_Integer(const Value *v);
const char *Type_Name(const Value *v);
const char *Type_Code_Name(int code);  // "none!" .. "struct!"; "?" outside the table
