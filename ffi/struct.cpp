// struct!: field specs laid out with natural C alignment and trailing padding, field reads
// and writes with the conversions of each field kind, reflection and mold. String fields
// point at private copies and struct fields at other struct records; the side slots and the
// scanned data buffer keep both alive for as long as the struct lives.
#include "ffi/struct.h"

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

// The nested spec of a type block [struct [...]], or null.
static const Value *Nested_Spec(const Value *type_block) {
    if (Value_Remaining(type_block) < 2) return nullptr;
    const Value *second = Cell_At(type_block->series, Value_Index_Clamped(type_block) + 1);
    return second->type == TYPE_BLOCK ? second : nullptr;
}

struct Field_Shape {
    int32_t ctype, kind;
    int64_t size, align;
    const char *type_name;
};

static void Measure_Spec(const Value *spec, int depth, int64_t *size, int64_t *align);

static Field_Shape Shape_Of(const Value *type_block, int depth) {
    Field_Shape f;
    f.ctype = C_Type_Of(type_block, &f.type_name);
    f.kind = TYPE_INTEGER;
    f.size = f.align = 4;
    switch (f.ctype) {
    case C_CHAR: f.kind = TYPE_CHAR; f.size = f.align = 1; break;
    case C_LOGIC: f.kind = TYPE_LOGIC; break;
    case C_STRING: f.kind = TYPE_STRING; f.size = f.align = 8; break;
    case C_DOUBLE: f.kind = TYPE_DECIMAL; f.size = f.align = 8; break;
    case C_FLOAT: f.kind = TYPE_DECIMAL; break;
    case C_PAIR: f.kind = TYPE_PAIR; f.size = 8; break;
    case C_LONG:
    case C_POINTER: f.size = f.align = 8; break;
    case C_STRUCT:
        // a struct laid out in place reads as the int at its start; otherwise it is a pointer
        if (const Value *nested = Nested_Spec(type_block)) Measure_Spec(nested, depth + 1, &f.size, &f.align);
        else { f.kind = TYPE_STRUCT; f.size = f.align = 8; }
        break;
    default: break;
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

static void Measure_Spec(const Value *spec, int depth, int64_t *size, int64_t *align) {
    if (depth > MAX_STRUCT_DEPTH) Throw_Error("invalid-arg", "struct!");
    int64_t offset = 0, widest = 1;
    For_Each_Field(spec, [&](const Value *, const Value *type_block) {
        Field_Shape f = Shape_Of(type_block, depth);
        offset = Align_Up(offset, f.align) + f.size;
        if (f.align > widest) widest = f.align;
        if (offset > MAX_STRUCT_BYTES) Throw_Error("invalid-arg", "struct!");
    });
    *size = Align_Up(offset, widest);
    *align = widest;
}

Foreign_Record *Build_Struct(const Value *spec) {
    if (spec->type != TYPE_BLOCK) Throw_Error("invalid-arg", "struct!");
    int32_t count = 0;
    For_Each_Field(spec, [&](const Value *, const Value *) { count++; });
    Foreign_Record *r = Mem_New<Foreign_Record>();
    r->kind = FOREIGN_STRUCT;
    r->field_count = count;
    r->fields = Mem_New<Struct_Field>(count ? count : 1);
    r->side = Mem_New<void *>(count ? count : 1);
    int64_t offset = 0, widest = 1;
    int32_t i = 0;
    For_Each_Field(spec, [&](const Value *name, const Value *type_block) {
        Field_Shape shape = Shape_Of(type_block, 0);
        Struct_Field *f = &r->fields[i++];
        f->name = Word_Name(name);
        f->sym = name->sym;
        f->type_name = shape.type_name ? Mem_Strdup(shape.type_name) : nullptr;
        f->ctype = shape.ctype;
        f->kind = shape.kind;
        offset = Align_Up(offset, shape.align);
        f->offset = (int32_t)offset;
        f->size = (int32_t)shape.size;
        offset += shape.size;
        if (shape.align > widest) widest = shape.align;
        if (offset > MAX_STRUCT_BYTES) Throw_Error("invalid-arg", "struct!");
    });
    r->size = (int32_t)Align_Up(offset, widest);
    r->align = (int32_t)widest;
    r->data = static_cast<uint8_t *>(Mem_Alloc((size_t)(r->size ? r->size : 1)));
    return r;
}

void Set_Struct_Value(Value *out, Foreign_Record *record) {
    Clear_Value(out);
    out->type = TYPE_STRUCT;
    out->foreign = record;
}

// make struct! spec data: a block sets the fields in order, a binary of exactly the struct's
// size gives the bytes, anything else leaves them zero.
void Make_Struct(Value *out, const Value *spec, const Value *data) {
    Foreign_Record *r = Build_Struct(spec);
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

// The int at the start of an integer field; a struct laid out in place smaller than an int
// gives only its own bytes.
static int64_t Read_Int_Field(const Struct_Field *f, const uint8_t *p) {
    if (f->ctype == C_LONG || f->ctype == C_POINTER) return Read_At<int64_t>(p);
    if (f->size >= 4) return Read_At<int32_t>(p);
    uint32_t n = 0;
    memcpy(&n, p, (size_t)f->size);
    return n;
}

static void Write_Int_Field(const Struct_Field *f, uint8_t *p, int64_t n) {
    if (f->ctype == C_LONG || f->ctype == C_POINTER) Write_At<int64_t>(p, n);
    else if (f->size >= 4) Write_At<int32_t>(p, (int32_t)n);
    else memcpy(p, &n, (size_t)f->size);
}

void Struct_Get_Field(Value *out, const Value *structure, const Value *name) {
    Foreign_Record *r = structure->foreign;
    Struct_Field *f = Find_Field(structure, name);
    const uint8_t *p = r->data + f->offset;
    void *side = r->side[f - r->fields];
    switch (f->kind) {
    case TYPE_LOGIC: Set_Logic(out, Read_At<int32_t>(p) != 0); return;
    case TYPE_INTEGER: Set_Integer(out, Read_Int_Field(f, p)); return;
    case TYPE_DECIMAL:
        Set_Decimal(out, f->ctype == C_FLOAT ? (double)Read_At<float>(p) : Read_At<double>(p));
        return;
    case TYPE_CHAR: Set_Char(out, *p); return;
    case TYPE_PAIR: Set_Pair(out, Read_At<int32_t>(p), Read_At<int32_t>(p + 4)); return;
    case TYPE_STRING:
        if (side) Set_String(out, (const char *)side);
        else Set_None(out);
        return;
    case TYPE_STRUCT:
        if (side) Set_Struct_Value(out, (Foreign_Record *)side);
        else Set_None(out);
        return;
    default: Set_None(out); return;
    }
}

static void Set_String_Field(Foreign_Record *r, int i, uint8_t *p, const Value *v) {
    char *copy = nullptr;
    if (Is_Text_Type(v->type)) copy = Mem_Strdup(Text_At(v->series, Value_Index_Clamped(v)));
    else if (v->type != TYPE_NONE) copy = Mem_Strdup(Form_To_Text(v));
    r->side[i] = copy;
    Write_At<void *>(p, copy);
}

void Struct_Set_Field(const Value *structure, const Value *name, const Value *v) {
    Foreign_Record *r = structure->foreign;
    Struct_Field *f = Find_Field(structure, name);
    int i = (int)(f - r->fields);
    uint8_t *p = r->data + f->offset;
    switch (f->kind) {
    case TYPE_LOGIC: Write_At<int32_t>(p, Value_Is_True(v) ? 1 : 0); return;
    case TYPE_INTEGER:
        if (f->ctype == C_POINTER) {
            Write_At<void *>(p, Foreign_Address(v, &r->side[i]));
            return;
        }
        Write_Int_Field(f, p, Foreign_Integer(v));
        return;
    case TYPE_DECIMAL: {
        double d = v->type == TYPE_DECIMAL || v->type == TYPE_INTEGER ? Foreign_Double(v) : 0.0;
        if (f->ctype == C_FLOAT) Write_At<float>(p, (float)d);
        else Write_At<double>(p, d);
        return;
    }
    case TYPE_CHAR:
        *p = v->type == TYPE_CHAR ? v->chr : v->type == TYPE_INTEGER ? (uint8_t)v->integer : 0;
        return;
    case TYPE_PAIR:
        Write_At<int32_t>(p, v->type == TYPE_PAIR ? (int32_t)Pair_X(v) : 0);
        Write_At<int32_t>(p + 4, v->type == TYPE_PAIR ? (int32_t)Pair_Y(v) : 0);
        return;
    case TYPE_STRING: Set_String_Field(r, i, p, v); return;
    case TYPE_STRUCT:
        // none clears the pointer; other values that are not structs write nothing
        if (v->type == TYPE_STRUCT && v->foreign) {
            r->side[i] = v->foreign;
            Write_At<void *>(p, v->foreign->data);
        } else if (v->type == TYPE_NONE) {
            r->side[i] = nullptr;
            Write_At<void *>(p, nullptr);
        }
        return;
    default: return;
    }
}

// --- reflection and mold -------------------------------------------------------------------

void Struct_Reflect(Value *out, const Value *structure, int k) {
    Foreign_Record *r = structure->foreign;
    if (!r || k < 0 || k > 2) {
        Set_None(out);
        return;
    }
    if (k == 2) {
        Set_Binary(out, r->data, (size_t)r->size);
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
