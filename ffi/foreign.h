// The foreign-function room's shared records: the library! record on dlopen, the C type
// names that struct fields and routine arguments are declared with, and the conversions of
// values into C numbers and addresses that fields and arguments share.
#pragma once
#include <cstdint>

#include "core/value.h"

// The C types a type block can name. Sizes and alignment are this platform's (x86-64 Linux).
enum C_Type : int32_t {
    C_UNKNOWN = 0,  // no or an unknown type name: a 4-byte int
    C_INT,          // int: 4 bytes
    C_LONG,         // long, int64: 8 bytes
    C_CHAR,         // char: 1 byte
    C_LOGIC,        // an int holding 0 or 1
    C_STRING,       // char *
    C_DOUBLE,       // double: 8 bytes
    C_FLOAT,        // float: 4 bytes
    C_PAIR,         // two ints
    C_STRUCT,       // a pointer to a struct, or a struct laid out in place when a spec follows
    C_POINTER,      // void *, seen as an integer! address
};

enum Foreign_Kind : int32_t { FOREIGN_LIBRARY = 1, FOREIGN_STRUCT = 2 };

struct Struct_Field {
    const char *name;       // interned spelling
    uint32_t sym;           // case-folded symbol, for look-up ignoring case
    const char *type_name;  // the type name as written, or null
    int32_t ctype;          // C_Type
    int32_t kind;           // Type_Code of the value the field reads as
    int32_t offset;
    int32_t size;
};

// Behind library! (kind FOREIGN_LIBRARY) and struct! (kind FOREIGN_STRUCT) values.
struct Foreign_Record {
    int32_t kind;
    // library!
    void *handle;           // from dlopen; null once the library is freed
    const char *name;       // as given to load
    // struct!
    int32_t field_count;
    int32_t size;           // bytes, trailing padding included
    int32_t align;
    Struct_Field *fields;
    uint8_t *data;          // collected and scanned, so addresses stored in it keep their targets
    void **side;            // per field: the string copy, nested record or series the field points at
};

// The C type named by the first element of a type block (C_UNKNOWN when none), and that name.
int32_t C_Type_Of(const Value *type_block, const char **name);
// A library record that is loaded (not freed), or null.
Foreign_Record *Live_Library(const Value *v);

// The integer a C integer field or argument receives: logic 0/1, integer as is, decimal
// truncated toward zero, char its code, anything else 0.
int64_t Foreign_Integer(const Value *v);
// The double a float or double receives: decimal as is, integer converted, anything else 0.
double Foreign_Double(const Value *v);
// The address a pointer receives: an integer as an address, a struct! its data, a text or
// binary its bytes at the index, anything else null. keep gets what must stay alive with it.
void *Foreign_Address(const Value *v, void **keep);
