// struct!: field specs laid out with natural C alignment and trailing padding, field reads
// and writes with the conversions of each field kind, fixed-size array fields, structs viewing
// C memory, reflection and mold. String fields point at private copies and struct fields at
// other struct records; the side slots and the scanned data buffer keep both alive for as long
// as the struct lives. The libffi types of layouts are made here too.
#include "ffi/struct.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/convert.h"
#include "eval/error.h"
#include "text/mold.h"

// Nested specs deeper than this, or structs larger than this, are refused.
enum { MAX_STRUCT_DEPTH = 64 };
static const int64_t MAX_STRUCT_BYTES = 64 * 1024 * 1024;

static int64_t Align_Up(int64_t n, int64_t align) { return (n + align - 1) / align * align; }

static bool Is_Field_Name(const Value *v) { return v->type == TYPE_WORD || v->type == TYPE_LIT_WORD; }

// The second element of a type block ([struct [...]] or [char 65]), or null.
static const Value *Type_Argument(const Value *type_block) {
    if (Value_Remaining(type_block) < 2) return nullptr;
    return Cell_At(type_block->series, Value_Index_Clamped(type_block) + 1);
}

// Layouts already made while one spec is built, so a spec that names one nested spec many
// times at every level is laid out once, not once per path to it.
struct Layout_Memo {
    struct Entry {
        Series *series;
        int32_t index;
        Foreign_Record *layout;
    } *entries;
    int32_t count, capacity;
};

static Foreign_Record *Build_Layout(const Value *spec, int depth, Layout_Memo *memo);

static Foreign_Record *Nested_Layout(const Value *spec, int depth, Layout_Memo *memo) {
    int32_t index = Value_Index_Clamped(spec);
    for (int32_t i = 0; i < memo->count; i++)
        if (memo->entries[i].series == spec->series && memo->entries[i].index == index) return memo->entries[i].layout;
    Foreign_Record *layout = Build_Layout(spec, depth, memo);
    if (memo->count == memo->capacity) {
        memo->capacity = memo->capacity ? memo->capacity * 2 : 16;
        memo->entries = static_cast<Layout_Memo::Entry *>(
            Mem_Realloc(memo->entries, sizeof(Layout_Memo::Entry) * (size_t)memo->capacity));
    }
    memo->entries[memo->count++] = {spec->series, index, layout};
    return layout;
}

// Size and alignment of one value of a C type inside a struct.
static int32_t Scalar_Size(int32_t ctype) {
    switch (ctype) {
    case C_CHAR:
    case C_UINT8: return 1;
    case C_UINT16: return 2;
    case C_STRING:
    case C_DOUBLE:
    case C_LONG:
    case C_POINTER:
    case C_CALLBACK:
    case C_STRUCT:
    case C_UINT64: return 8;
    case C_PAIR: return 8;
    default: return 4;
    }
}

struct Field_Shape {
    int32_t ctype, kind, count, elem_size;
    int64_t size, align;
    const char *type_name;
    Foreign_Record *layout;
};

static Field_Shape Shape_Of(const Value *type_block, int depth, Layout_Memo *memo) {
    Field_Shape f = {};
    f.ctype = C_Type_Of(type_block, &f.type_name);
    const Value *argument = Type_Argument(type_block);
    if ((f.ctype == C_STRUCT || f.ctype == C_STRUCT_VALUE) && argument && argument->type == TYPE_BLOCK) {
        // a struct laid out in place reads as the int at its start
        f.layout = Nested_Layout(argument, depth + 1, memo);
        f.kind = TYPE_INTEGER;
        f.size = f.elem_size = f.layout->size;
        f.align = f.layout->align;
        return f;
    }
    if (f.ctype == C_STRUCT_VALUE) f.ctype = C_STRUCT;
    switch (f.ctype) {
    case C_CHAR: f.kind = TYPE_CHAR; break;
    case C_LOGIC: f.kind = TYPE_LOGIC; break;
    case C_STRING: f.kind = TYPE_STRING; break;
    case C_DOUBLE:
    case C_FLOAT: f.kind = TYPE_DECIMAL; break;
    case C_PAIR: f.kind = TYPE_PAIR; break;
    case C_STRUCT: f.kind = TYPE_STRUCT; break;
    default: f.kind = TYPE_INTEGER; break;
    }
    f.elem_size = Scalar_Size(f.ctype);
    f.align = f.ctype == C_PAIR ? 4 : f.elem_size;
    f.size = f.elem_size;
    if (argument && argument->type == TYPE_INTEGER) {
        // a fixed-size array: chars and bytes read as a binary!, other elements as a block
        if (argument->integer < 1 || argument->integer > MAX_STRUCT_BYTES / f.elem_size)
            Throw_Error("invalid-arg", "struct!");
        f.count = (int32_t)argument->integer;
        f.size = f.elem_size * (int64_t)f.count;
        f.kind = f.ctype == C_CHAR || f.ctype == C_UINT8 ? TYPE_BINARY : TYPE_BLOCK;
    }
    return f;
}

// Calls each(name, type block) for every field of a spec: a word or lit-word followed by a block.
template <typename Each>
static void For_Each_Field(const Value *spec, Each each) {
    Series *s = spec->series;
    for (int32_t i = Value_Index_Clamped(spec); i < s->length; i++) {
        const Value *item = Cell_At(s, i);
        if (Is_Field_Name(item) && i + 1 < s->length && Cell_At(s, i + 1)->type == TYPE_BLOCK) {
            each(item, Cell_At(s, i + 1));
            i++;
        }
    }
}

// The fields, offsets, size and alignment of a spec, without a data buffer.
static Foreign_Record *Build_Layout(const Value *spec, int depth, Layout_Memo *memo) {
    if (depth > MAX_STRUCT_DEPTH) Throw_Error("invalid-arg", "struct!");
    int32_t count = 0;
    For_Each_Field(spec, [&](const Value *, const Value *) { count++; });
    Foreign_Record *r = Mem_New<Foreign_Record>();
    r->kind = FOREIGN_STRUCT;
    r->field_count = count;
    r->fields = Mem_New<Struct_Field>(count ? count : 1);
    int64_t offset = 0, widest = 1;
    int32_t i = 0;
    For_Each_Field(spec, [&](const Value *name, const Value *type_block) {
        Field_Shape shape = Shape_Of(type_block, depth, memo);
        Struct_Field *f = &r->fields[i++];
        f->name = Word_Name(name);
        f->sym = name->sym;
        if (shape.type_name && shape.count) {
            char text[128];
            snprintf(text, sizeof text, "%.100s %d", shape.type_name, (int)shape.count);
            f->type_name = Mem_Strdup(text);
        } else {
            f->type_name = shape.type_name ? Mem_Strdup(shape.type_name) : nullptr;
        }
        f->ctype = shape.ctype;
        f->kind = shape.kind;
        f->count = shape.count;
        f->elem_size = shape.elem_size;
        f->layout = shape.layout;
        offset = Align_Up(offset, shape.align);
        f->offset = (int32_t)offset;
        f->size = (int32_t)shape.size;
        offset += shape.size;
        if (shape.align > widest) widest = shape.align;
        if (offset > MAX_STRUCT_BYTES) Throw_Error("invalid-arg", "struct!");
    });
    r->size = (int32_t)Align_Up(offset, widest);
    r->align = (int32_t)widest;
    return r;
}

Foreign_Record *Build_Struct(const Value *spec) {
    if (spec->type != TYPE_BLOCK) Throw_Error("invalid-arg", "struct!");
    Layout_Memo memo = {};
    Foreign_Record *r = Build_Layout(spec, 0, &memo);
    r->side = Mem_New<void *>(r->field_count ? r->field_count : 1);
    r->data = static_cast<uint8_t *>(Mem_Alloc((size_t)(r->size ? r->size : 1)));
    return r;
}

// A new record sharing the layout's fields (they never change once built).
static Foreign_Record *Record_Like(const Foreign_Record *layout) {
    Foreign_Record *r = Mem_New<Foreign_Record>();
    *r = *layout;
    r->side = nullptr;  // made when a field is first written
    r->data = nullptr;
    r->view = r->checked = 0;
    return r;
}

Foreign_Record *Struct_View(const Foreign_Record *layout, void *address, bool checked) {
    Foreign_Record *r = Record_Like(layout);
    r->data = static_cast<uint8_t *>(address);
    r->view = 1;
    r->checked = checked;
    return r;
}

Foreign_Record *Struct_Copy_Of(const Foreign_Record *layout, const void *bytes) {
    Foreign_Record *r = Record_Like(layout);
    r->data = static_cast<uint8_t *>(Mem_Alloc((size_t)(r->size ? r->size : 1)));
    memcpy(r->data, bytes, (size_t)r->size);
    return r;
}

void Set_Struct_Value(Value *out, Foreign_Record *record) {
    Clear_Value(out);
    out->type = TYPE_STRUCT;
    out->foreign = record;
}

// make struct! spec data: a block sets the fields in order, a binary of exactly the struct's
// size gives the bytes, an integer makes the struct view the C memory at that address (which
// must be readable), anything else leaves them zero.
void Make_Struct(Value *out, const Value *spec, const Value *data) {
    Foreign_Record *r = Build_Struct(spec);
    if (data->type == TYPE_INTEGER) {
        void *address = (void *)(intptr_t)data->integer;
        void *probe = Mem_Alloc_Atomic((size_t)(r->size ? r->size : 1));
        if (!address || !Safe_Read(probe, address, (size_t)r->size)) Throw_Error("invalid-arg", "struct!");
        r = Struct_View(r, address, true);
    }
    Set_Struct_Value(out, r);
    if (data->type == TYPE_BLOCK) {
        Series *s = data->series;
        Value name;
        for (int32_t i = 0, at = Value_Index_Clamped(data); i < r->field_count && at < s->length; i++, at++) {
            Set_Word_Sym(&name, TYPE_WORD, r->fields[i].name, r->fields[i].sym);
            Struct_Set_Field(out, &name, Cell_At(s, at));
        }
    } else if (data->type == TYPE_BINARY && Value_Remaining(data) == r->size) {
        memcpy(r->data, Bytes_At(data->series, Value_Index_Clamped(data)), (size_t)r->size);
    }
}

// --- fields --------------------------------------------------------------------------------

static int Field_Index(const Foreign_Record *r, const Value *name) {
    if (!Is_Word_Type(name->type)) return -1;
    for (int i = 0; i < r->field_count; i++)
        if (r->fields[i].sym == name->sym) return i;
    return -1;
}

static Struct_Field *Find_Field(const Value *structure, const Value *name) {
    int i = structure->foreign ? Field_Index(structure->foreign, name) : -1;
    if (i < 0) Throw_Error("no-field", Is_Word_Type(name->type) ? Word_Name(name) : "?");
    return &structure->foreign->fields[i];
}

bool Struct_Has_Field(const Value *structure, const Value *name) {
    return structure->foreign && Field_Index(structure->foreign, name) >= 0;
}

template <typename T>
static T Read_At(const uint8_t *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
static void Write_At(uint8_t *p, T v) {
    memcpy(p, &v, sizeof v);
}

// An unsigned 64-bit value past the largest integer! reads as a decimal!.
static void Set_Unsigned(Value *out, uint64_t n) {
    if (n > (uint64_t)INT64_MAX) Set_Decimal(out, (double)n);
    else Set_Integer(out, (int64_t)n);
}

// One element of a field. side is what the struct keeps for the field (a string copy or a
// struct record), so that a pointer the script stored reads back without a memory probe.
static void Read_Element(Value *out, const Struct_Field *f, const uint8_t *p, void *side) {
    switch (f->ctype) {
    case C_LOGIC: Set_Logic(out, Read_At<int32_t>(p) != 0); return;
    case C_LONG:
    case C_POINTER:
    case C_CALLBACK: Set_Integer(out, Read_At<int64_t>(p)); return;
    case C_UINT8: Set_Integer(out, *p); return;
    case C_UINT16: Set_Integer(out, Read_At<uint16_t>(p)); return;
    case C_UINT32: Set_Integer(out, Read_At<uint32_t>(p)); return;
    case C_UINT64: Set_Unsigned(out, Read_At<uint64_t>(p)); return;
    case C_DOUBLE: Set_Decimal(out, Read_At<double>(p)); return;
    case C_FLOAT: Set_Decimal(out, (double)Read_At<float>(p)); return;
    case C_CHAR: Set_Char(out, *p); return;
    case C_PAIR: Set_Pair(out, Read_At<int32_t>(p), Read_At<int32_t>(p + 4)); return;
    case C_STRING: {
        // a pointer C wrote reads as a new string; an unreadable one is an error, not a crash
        void *text = Read_At<void *>(p);
        if (text && text == side) Set_String(out, (const char *)side);
        else if (!Safe_String(out, text)) Throw_Error("invalid-arg", f->name);
        return;
    }
    case C_STRUCT: {
        if (f->layout) {
            // a struct laid out in place: the int at its start, or its bytes when smaller
            if (f->size >= 4) Set_Integer(out, Read_At<int32_t>(p));
            else {
                uint32_t n = 0;
                memcpy(&n, p, (size_t)f->size);
                Set_Integer(out, n);
            }
            return;
        }
        // the struct stored here, none for null, or the address C stored in its place
        void *address = Read_At<void *>(p);
        Foreign_Record *kept = static_cast<Foreign_Record *>(side);
        if (!address) Set_None(out);
        else if (kept && kept->data == address) Set_Struct_Value(out, kept);
        else Set_Integer(out, (int64_t)(intptr_t)address);
        return;
    }
    default: Set_Integer(out, Read_At<int32_t>(p)); return;
    }
}

// The bytes of a field: those of the struct, or a copy of a checked view's, read safely.
static const uint8_t *Field_Bytes(const Foreign_Record *r, const Struct_Field *f, uint8_t *small) {
    const uint8_t *p = r->data + f->offset;
    if (!r->checked) return p;
    uint8_t *copy = f->size <= 64 ? small : static_cast<uint8_t *>(Mem_Alloc_Atomic((size_t)f->size));
    if (!Safe_Read(copy, p, (size_t)f->size)) Throw_Error("invalid-arg", f->name);
    return copy;
}

void Struct_Get_Field(Value *out, const Value *structure, const Value *name) {
    Foreign_Record *r = structure->foreign;
    Struct_Field *f = Find_Field(structure, name);
    uint8_t small[64];
    const uint8_t *p = Field_Bytes(r, f, small);
    void *side = r->side ? r->side[f - r->fields] : nullptr;
    if (!f->count) {
        Read_Element(out, f, p, side);
        return;
    }
    if (f->kind == TYPE_BINARY) {
        Set_Binary(out, p, (size_t)f->size);
        return;
    }
    Set_Block(out);
    Value item;
    for (int32_t i = 0; i < f->count; i++) {
        Read_Element(&item, f, p + (size_t)i * f->elem_size, nullptr);
        Append_Value(out->series, &item);
    }
}

static uint64_t Unsigned_Of(const Value *v) {
    if (v->type == TYPE_DECIMAL && v->decimal >= 9223372036854775808.0 && v->decimal < 18446744073709551616.0)
        return (uint64_t)v->decimal;
    return (uint64_t)Foreign_Integer(v);
}

// One element of a field from a value, with the lenient conversions of struct fields. keep is
// the field's side slot for a single value (null for array elements).
static void Write_Element(const Struct_Field *f, uint8_t *p, const Value *v, void **keep) {
    switch (f->ctype) {
    case C_LOGIC: Write_At<int32_t>(p, Value_Is_True(v) ? 1 : 0); return;
    case C_POINTER:
    case C_CALLBACK: {
        // a function has no address C could call through here (callbacks are made for parameters)
        if (v->type == TYPE_FUNCTION || v->type == TYPE_NATIVE) Throw_Error("invalid-arg", f->name);
        void *held;
        Write_At<void *>(p, Foreign_Address(v, &held));
        if (keep) *keep = held;
        return;
    }
    case C_LONG: Write_At<int64_t>(p, Foreign_Integer(v)); return;
    case C_UINT8: *p = (uint8_t)Foreign_Integer(v); return;
    case C_UINT16: Write_At<uint16_t>(p, (uint16_t)Foreign_Integer(v)); return;
    case C_UINT32: Write_At<uint32_t>(p, (uint32_t)Foreign_Integer(v)); return;
    case C_UINT64: Write_At<uint64_t>(p, Unsigned_Of(v)); return;
    case C_DOUBLE:
    case C_FLOAT: {
        double d = v->type == TYPE_DECIMAL || v->type == TYPE_INTEGER ? Foreign_Double(v) : 0.0;
        if (f->ctype == C_FLOAT) Write_At<float>(p, (float)d);
        else Write_At<double>(p, d);
        return;
    }
    case C_CHAR: *p = v->type == TYPE_CHAR ? v->chr : v->type == TYPE_INTEGER ? (uint8_t)v->integer : 0; return;
    case C_PAIR:
        Write_At<int32_t>(p, v->type == TYPE_PAIR ? (int32_t)Pair_X(v) : 0);
        Write_At<int32_t>(p + 4, v->type == TYPE_PAIR ? (int32_t)Pair_Y(v) : 0);
        return;
    case C_STRING: {
        char *copy = nullptr;
        if (Is_Text_Type(v->type)) copy = Mem_Strdup(Text_At(v->series, Value_Index_Clamped(v)));
        else if (v->type != TYPE_NONE) copy = Mem_Strdup(Form_To_Text(v));
        if (keep) *keep = copy;
        Write_At<void *>(p, copy);
        return;
    }
    case C_STRUCT:
        if (f->layout) {
            int64_t n = Foreign_Integer(v);
            memcpy(p, &n, (size_t)(f->size < 4 ? f->size : 4));
            return;
        }
        // none clears the pointer; other values that are not structs write nothing
        if (v->type == TYPE_STRUCT && v->foreign) {
            if (keep) *keep = v->foreign;
            Write_At<void *>(p, v->foreign->data);
        } else if (v->type == TYPE_NONE) {
            if (keep) *keep = nullptr;
            Write_At<void *>(p, nullptr);
        }
        return;
    default: Write_At<int32_t>(p, (int32_t)Foreign_Integer(v)); return;
    }
}

// An array field from a binary or text (its bytes, for char and byte arrays) or a block (element
// by element); what the value does not cover is zero.
static void Write_Array(const Struct_Field *f, uint8_t *p, const Value *v) {
    memset(p, 0, (size_t)f->size);
    if (Is_Byte_Series_Type(v->type) && f->kind == TYPE_BINARY) {
        int64_t n = Value_Remaining(v);
        memcpy(p, Bytes_At(v->series, Value_Index_Clamped(v)), (size_t)(n < f->size ? n : f->size));
    } else if (Is_Block_Type(v->type)) {
        int32_t n = Value_Remaining(v), at = Value_Index_Clamped(v);
        for (int32_t i = 0; i < f->count && i < n; i++)
            Write_Element(f, p + (size_t)i * f->elem_size, Cell_At(v->series, at + i), nullptr);
    }
}

void Struct_Set_Field(const Value *structure, const Value *name, const Value *v) {
    Foreign_Record *r = structure->foreign;
    Struct_Field *f = Find_Field(structure, name);
    int i = (int)(f - r->fields);
    uint8_t *p = r->data + f->offset;
    // a checked view is changed in a copy of the field's bytes, written back safely
    uint8_t small[64];
    uint8_t *target = r->checked ? const_cast<uint8_t *>(Field_Bytes(r, f, small)) : p;
    if (!r->side) r->side = Mem_New<void *>(r->field_count);
    if (f->count) Write_Array(f, target, v);
    else Write_Element(f, target, v, &r->side[i]);
    if (r->checked && !Safe_Write(p, target, (size_t)f->size)) Throw_Error("invalid-arg", f->name);
}

// --- reflection and mold -------------------------------------------------------------------

void Struct_Reflect(Value *out, const Value *structure, int k) {
    Foreign_Record *r = structure->foreign;
    if (!r || k < 0 || k > 2) {
        Set_None(out);
        return;
    }
    if (k == 2) {
        if (r->checked) {
            uint8_t *copy = static_cast<uint8_t *>(Mem_Alloc_Atomic((size_t)(r->size ? r->size : 1)));
            if (!Safe_Read(copy, r->data, (size_t)r->size)) Throw_Error("invalid-arg", "struct!");
            Set_Binary(out, copy, (size_t)r->size);
        } else {
            Set_Binary(out, r->data, (size_t)r->size);
        }
        return;
    }
    Set_Block(out);
    Value item, name;
    for (int i = 0; i < r->field_count; i++) {
        Set_Word_Sym(&name, TYPE_WORD, r->fields[i].name, r->fields[i].sym);
        if (k == 0) Append_Value(out->series, &name);
        else {
            Struct_Get_Field(&item, structure, &name);
            Append_Value(out->series, &item);
        }
    }
}

// Structs being molded, outermost first: a struct that points back at one of them, or a
// chain of pointers deeper than this, molds as "make struct! [...]".
enum { MAX_MOLD_NESTING = 32 };
static Foreign_Record *Molding[MAX_MOLD_NESTING];
static int Molding_Count = 0;

struct Molding_Entry {
    explicit Molding_Entry(Foreign_Record *r) { Molding[Molding_Count++] = r; }
    ~Molding_Entry() { Molding[--Molding_Count] = nullptr; }
};

const char *Mold_Struct(const Value *structure) {
    Foreign_Record *r = structure->foreign;
    if (!r) return "make struct! [] []";
    for (int i = 0; i < Molding_Count; i++)
        if (Molding[i] == r) return "make struct! [...]";
    if (Molding_Count == MAX_MOLD_NESTING) return "make struct! [...]";
    Molding_Entry entry(r);
    Series *s = Make_Series(KIND_TEXT, 64);
    Append_Text(s, "make struct! [");
    for (int i = 0; i < r->field_count; i++) {
        if (i) Append_Byte(s, ' ');
        Append_Text(s, r->fields[i].name);
        Append_Text(s, " [");
        Append_Text(s, r->fields[i].type_name ? r->fields[i].type_name : "integer!");
        Append_Byte(s, ']');
    }
    Append_Text(s, "] [");
    Value item, name;
    for (int i = 0; i < r->field_count; i++) {
        if (i) Append_Byte(s, ' ');
        Set_Word_Sym(&name, TYPE_WORD, r->fields[i].name, r->fields[i].sym);
        Struct_Get_Field(&item, structure, &name);
        Mold_Value(s, &item, true);
    }
    Append_Byte(s, ']');
    return Text_At(s, 0);
}

// --- libffi types ----------------------------------------------------------------------------

static ffi_type *Pair_Elements[] = {&ffi_type_sint32, &ffi_type_sint32, nullptr};
static ffi_type Pair_Type = {0, 0, FFI_TYPE_STRUCT, Pair_Elements};

ffi_type *Ffi_Scalar_Type(int32_t ctype) {
    switch (ctype) {
    case C_LONG: return &ffi_type_sint64;
    case C_CHAR: return &ffi_type_schar;
    case C_UINT8: return &ffi_type_uint8;
    case C_UINT16: return &ffi_type_uint16;
    case C_UINT32: return &ffi_type_uint32;
    case C_UINT64: return &ffi_type_uint64;
    case C_STRING:
    case C_STRUCT:
    case C_POINTER:
    case C_CALLBACK: return &ffi_type_pointer;
    case C_DOUBLE: return &ffi_type_double;
    case C_FLOAT: return &ffi_type_float;
    case C_PAIR: return &Pair_Type;
    default: return &ffi_type_sint32;
    }
}

// An array field travels as its elements one after another, as libffi describes arrays. A
// layout without fields, or of more than 65536 elements, has none (it is not passed by value).
ffi_type *Struct_Ffi_Type(Foreign_Record *layout) {
    if (layout->ffi) return static_cast<ffi_type *>(layout->ffi);
    int64_t n = 0;
    for (int i = 0; i < layout->field_count; i++) n += layout->fields[i].count ? layout->fields[i].count : 1;
    if (n == 0 || n > 65536) return nullptr;
    ffi_type **elements = Mem_New<ffi_type *>((size_t)n + 1);
    int64_t at = 0;
    for (int i = 0; i < layout->field_count; i++) {
        Struct_Field *f = &layout->fields[i];
        ffi_type *t = f->layout ? Struct_Ffi_Type(f->layout) : Ffi_Scalar_Type(f->ctype);
        if (!t) return nullptr;
        for (int32_t k = 0; k < (f->count ? f->count : 1); k++) elements[at++] = t;
    }
    ffi_type *type = Mem_New<ffi_type>();
    type->type = FFI_TYPE_STRUCT;
    type->elements = elements;
    layout->ffi = type;
    return type;
}
