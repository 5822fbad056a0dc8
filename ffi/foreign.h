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
    C_UINT8,        // unsigned integers of 1, 2, 4 and 8 bytes, seen as integer!
    C_UINT16,
    C_UINT32,
    C_UINT64,       // values past the largest integer! read as decimal!
    C_CALLBACK,     // a C function pointer: [callback [argument types] result type]
    C_STRUCT_VALUE, // a struct passed or returned by value: [struct-value [spec]]
};

enum Foreign_Kind : int32_t { FOREIGN_LIBRARY = 1, FOREIGN_STRUCT = 2 };

struct Struct_Field {
    const char *name;       // interned spelling
    uint32_t sym;           // case-folded symbol, for look-up ignoring case
    const char *type_name;  // the type name as written, or null
    int32_t ctype;          // C_Type
    int32_t kind;           // Type_Code of the value the field reads as
    int32_t offset;
    int32_t size;           // of the whole field: count elements of elem_size bytes
    int32_t count;          // elements of a fixed-size array field ([char 65]); 0 for one value
    int32_t elem_size;
    struct Foreign_Record *layout;  // a struct laid out in place: its own layout record
};

// Behind library! (kind FOREIGN_LIBRARY) and struct! (kind FOREIGN_STRUCT) values.
// Small, since C calling a callback may make one struct over C memory per argument per call.
struct Foreign_Record {
    int16_t kind;
    int8_t view;            // struct!: data is memory outside the collector (a struct at a C address)
    int8_t checked;         // a view whose reads and writes go through Safe_Read/Safe_Write
    int32_t field_count;
    int32_t size;           // bytes, trailing padding included
    int32_t align;
    union {
        struct {
            void *handle;           // library!: from dlopen; null once the library is freed
            const char *name;       // as given to load
        };
        struct {
            Struct_Field *fields;   // struct!: shared by every struct of the same layout
            void *ffi;              // the libffi type of the layout, made when first passed by value
        };
    };
    uint8_t *data;          // collected and scanned, so addresses stored in it keep their targets
    void **side;            // per field: the string copy, nested record or series the field points at
};

// The C type named by the first element of a type block (C_UNKNOWN when none), and that name.
int32_t C_Type_Of(const Value *type_block, const char **name);
// The C type a type name (a word, string or datatype) names, and that name.
int32_t C_Type_Named(const Value *type_name, const char **name);
// A library record that is loaded (not freed), or null.
Foreign_Record *Live_Library(const Value *v);

// The integer a C integer field or argument receives: logic 0/1, integer as is, decimal
// truncated toward zero, char its code, anything else 0.
int64_t Foreign_Integer(const Value *v);
// The double a float or double receives: decimal as is, integer converted, anything else 0.
double Foreign_Double(const Value *v);
// Reads or writes n bytes at a C address, false (nothing done) when the memory is not mapped
// readable (or writable): a bad address from a script is an error, never a crash.
bool Safe_Read(void *to, const void *address, size_t n);
bool Safe_Write(void *address, const void *from, size_t n);
// The NUL-terminated text at a C address as a new string!, none for null; false when unreadable.
bool Safe_String(Value *out, const void *address);

// The address a pointer receives: an integer as an address, a struct! its data, a text or
// binary its bytes at the index, a routine! its entry, anything else null. keep gets what must stay alive with it.
void *Foreign_Address(const Value *v, void **keep);

// load/library: opens the shared library (a bare name is searched the system's way) into a
// library! value; free of a library! unloads it.
void Load_Library(Value *out, const char *path);
void Free_Library(Value *library);
