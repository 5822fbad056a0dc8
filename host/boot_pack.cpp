// The packed form of the boot scripts. A script is written as its table of word names (each
// interned once at load, in the order the scanner first meets them, so symbols are numbered as
// a scan would number them) followed by its values: a type byte, then a name number for a
// word, the cell's head and the series' contents for a series value, and the cell's payload
// bytes for a value that holds no pointer. Series are made at their final size at load.
#include "host/boot_pack.h"

#include <gc/gc_allocator.h>

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"

// The four bytes every packed form starts with; Unpack_Block refuses data that does not begin with
// them.
static const char Pack_Magic[4] = {'T', 'V', 'P', '1'};

// Values whose cell holds no pointer: their sixteen bytes are the whole value.
static bool Is_Plain_Cell(const Value *v) {
    switch (v->type) {
    case TYPE_NONE: case TYPE_UNSET: case TYPE_LOGIC: case TYPE_INTEGER: case TYPE_DECIMAL:
    case TYPE_CHAR: case TYPE_TUPLE: case TYPE_TIME: case TYPE_MONEY: case TYPE_DATATYPE:
        return true;
    // Only an unboxed pair or date is carried as its cell bytes; one with VALUE_BOXED set makes
    // packing fail.
    case TYPE_PAIR: case TYPE_DATE:
        return !(v->flags & VALUE_BOXED);
    default:
        return false;
    }
}

// A bitset is packed through its series like the types Has_Series accepts.
static bool Is_Packed_Series_Type(int t) { return Has_Series(t) || t == TYPE_BITSET; }

// --- writing --------------------------------------------------------------------

struct Pack_Writer {
    // Each entry is a length number followed by the spelling, in the order words are first met, so
    // entry i has name number i.
    std::string names;  // the name table, written before the values
    std::string body;
    // Maps a spelling to its name number; count is the next free number and so the number of
    // entries in names.
    std::unordered_map<std::string, uint32_t> numbers;
    uint32_t count = 0;
};

// Writes n in groups of seven bits, lowest first, with the high bit set on every byte but the
// last: 300 gives 0xAC then 0x02.
static void Put_Number(std::string *out, uint64_t n) {
    while (n >= 0x80) {
        out->push_back((char)(0x80 | (n & 0x7f)));
        n >>= 7;
    }
    out->push_back((char)n);
}

static bool Pack_Value(Pack_Writer *w, const Value *v);

// A series is its kind byte, its tail_newline byte and its length, then raw bytes for text and
// binary or each packed cell for a block. Any other kind makes the whole pack fail.
static bool Pack_Series(Pack_Writer *w, const Series *s) {
    if (s->kind != KIND_CELLS && s->kind != KIND_TEXT && s->kind != KIND_BYTES) return false;
    w->body.push_back((char)s->kind);
    w->body.push_back((char)s->tail_newline);
    Put_Number(&w->body, (uint64_t)s->length);
    if (s->kind != KIND_CELLS) {
        w->body.append((const char *)s->data.bytes, (size_t)s->length);
        return true;
    }
    for (int32_t i = 0; i < s->length; i++)
        if (!Pack_Value(w, &s->data.cells[i])) return false;
    return true;
}

static bool Pack_Value(Pack_Writer *w, const Value *v) {
    const char *cell = reinterpret_cast<const char *>(v);
    if (Is_Word_Type(v->type)) {
        // The form keeps only a word's spelling, so a bound word cannot be carried.
        if (v->binding) return false;
        std::string name = Word_Name(v);
        auto it = w->numbers.find(name);
        uint32_t n;
        if (it == w->numbers.end()) {
            n = w->count++;
            w->numbers.emplace(name, n);
            Put_Number(&w->names, name.size());
            w->names += name;
        } else {
            n = it->second;
        }
        w->body.push_back((char)v->type);
        Put_Number(&w->body, n);
        return true;
    }
    if (Is_Packed_Series_Type(v->type)) {
        if (!v->series) return false;
        // The series pointer is not written; the reader makes a new series from what Pack_Series
        // writes next.
        w->body.append(cell, 8);  // the type, flags and index
        return Pack_Series(w, v->series);
    }
    if (!Is_Plain_Cell(v)) return false;
    w->body.append(cell, sizeof(Value));
    return true;
}

// The body is built first because the name table goes before it and is complete only once every
// word has been met. On failure nothing is appended to out.
bool Pack_Block(const Value *block, std::string *out) {
    if (block->type != TYPE_BLOCK || !block->series) return false;
    Pack_Writer w;
    if (!Pack_Value(&w, block)) return false;
    out->append(Pack_Magic, sizeof Pack_Magic);
    Put_Number(out, w.count);
    *out += w.names;
    *out += w.body;
    return true;
}

// --- reading --------------------------------------------------------------------

struct Pack_Reader {
    const uint8_t *at, *end;
    std::vector<const char *, gc_allocator<const char *>> names;  // interned spellings
    std::vector<uint32_t> syms;
    bool bad = false;
};

// Reads at most ten groups; data that ends first, or a number still unfinished after 64 bits,
// marks the reader bad and gives 0.
static uint64_t Get_Number(Pack_Reader *r) {
    uint64_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (r->at >= r->end) break;
        uint8_t b = *r->at++;
        n |= (uint64_t)(b & 0x7f) << shift;
        if (!(b & 0x80)) return n;
    }
    r->bad = true;
    return 0;
}

// Once bad is set this stays false, so a failure deep in a block makes every later step fail.
static bool Has_Bytes(Pack_Reader *r, size_t n) {
    if ((size_t)(r->end - r->at) < n) r->bad = true;
    return !r->bad;
}

static bool Unpack_Value(Pack_Reader *r, Value *out);

static Series *Unpack_Series(Pack_Reader *r) {
    if (!Has_Bytes(r, 2)) return nullptr;
    int kind = r->at[0], tail_newline = r->at[1];
    r->at += 2;
    uint64_t length = Get_Number(r);
    // every cell and every byte takes at least a byte of the data
    if (r->bad || length > (uint64_t)(r->end - r->at) ||
        (kind != KIND_CELLS && kind != KIND_TEXT && kind != KIND_BYTES)) {
        r->bad = true;
        return nullptr;
    }
    // The series is made at its final size, so later cell writes do not reallocate it.
    Series *s = Make_Series(kind, (int64_t)length);
    s->tail_newline = (uint8_t)tail_newline;
    if (kind != KIND_CELLS) {
        if (!Has_Bytes(r, length)) return nullptr;
        Append_Bytes(s, r->at, length);
        r->at += length;
        return s;
    }
    for (uint64_t i = 0; i < length; i++) {
        if (!Unpack_Value(r, &s->data.cells[i])) return nullptr;
        s->length = (int32_t)(i + 1);  // the collector sees every cell made so far
    }
    return s;
}

static bool Unpack_Value(Pack_Reader *r, Value *out) {
    if (!Has_Bytes(r, 1)) return false;
    int type = *r->at;
    if (Is_Word_Type(type)) {
        r->at++;
        uint64_t n = Get_Number(r);
        // Sets bad and returns false; a name number must be below the table's count.
        if (r->bad || n >= r->names.size()) return !(r->bad = true);
        Set_Word_Sym(out, type, r->names[n], r->syms[n]);
        return true;
    }
    if (Is_Packed_Series_Type(type)) {
        if (!Has_Bytes(r, 8)) return false;
        Value head;
        // The cleared head takes only the first eight bytes from the data; its series comes from
        // Unpack_Series.
        Clear_Value(&head);
        memcpy(&head, r->at, 8);
        r->at += 8;
        head.series = Unpack_Series(r);
        if (!head.series) return false;
        *out = head;
        return true;
    }
    if (!Has_Bytes(r, sizeof(Value))) return false;
    Value cell;
    memcpy(&cell, r->at, sizeof(Value));
    // Bytes whose type is not a plain cell reject the whole form, so no pointer is ever read from
    // the data.
    if (!Is_Plain_Cell(&cell)) return !(r->bad = true);
    r->at += sizeof(Value);
    *out = cell;
    return true;
}

bool Unpack_Block(Value *out, const uint8_t *data, size_t length) {
    if (length < sizeof Pack_Magic || memcmp(data, Pack_Magic, sizeof Pack_Magic) != 0) return false;
    Pack_Reader r;
    r.at = data + sizeof Pack_Magic;
    r.end = data + length;
    uint64_t count = Get_Number(&r);
    // Each name takes at least one byte for its length, so a count above the data's length cannot
    // be real. This check bounds the resize below.
    if (r.bad || count > length) return false;
    r.names.resize(count);
    r.syms.resize(count);
    for (uint64_t i = 0; i < count; i++) {
        uint64_t n = Get_Number(&r);
        if (r.bad || !Has_Bytes(&r, n)) return false;
        // Intern_Name_Sym fills syms[i] with the symbol of the interned spelling.
        r.names[i] = Intern_Name_Sym((const char *)r.at, n, &r.syms[i]);
        r.at += n;
    }
    Value block;
    Clear_Value(&block);
    // Any bytes left after the block make the form invalid, and out is written only on success.
    if (!Unpack_Value(&r, &block) || block.type != TYPE_BLOCK || r.at != r.end) return false;
    *out = block;
    return true;
}

// --- the packer's check ---------------------------------------------------------

static bool Same_Value(const Value *a, const Value *b) {
    // Words match by spelling, symbol and binding. Series values match by their first eight bytes
    // and then series by series. Any other value matches only when all its cell bytes are equal.
    if (a->type != b->type) return false;
    if (Is_Word_Type(a->type))
        return Word_Spelling(a) == Word_Spelling(b) && a->sym == b->sym && a->binding == b->binding;
    if (Is_Packed_Series_Type(a->type)) {
        if (memcmp(a, b, 8) != 0) return false;
        const Series *s = a->series, *t = b->series;
        if (s->kind != t->kind || s->length != t->length || s->tail_newline != t->tail_newline) return false;
        if (s->kind != KIND_CELLS) {
            if (memcmp(s->data.bytes, t->data.bytes, (size_t)s->length) != 0) return false;
            // A text series in b must also hold a zero byte just past its length.
            return s->kind != KIND_TEXT || t->data.bytes[t->length] == 0;
        }
        for (int32_t i = 0; i < s->length; i++)
            if (!Same_Value(&s->data.cells[i], &t->data.cells[i])) return false;
        return true;
    }
    return memcmp(a, b, sizeof(Value)) == 0;
}

// Same_Value checks a and b recursively through every nested block.
bool Same_Scanned(const Value *a, const Value *b) { return Same_Value(a, b); }
