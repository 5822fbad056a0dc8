// The molding engine: one routine writes every value in source (mold) or plain (form)
// mode. Blocks, objects and functions are walked with an explicit stack of frames rather
// than by recursion, so any nesting depth molds; containers in progress are kept on the
// mold trail, which turns a block or object that contains itself into "[...]" text.
#include "text/mold.h"

#include <cctype>
#include <cstring>

#include "core/context.h"
#include "core/error.h"
#include "core/hooks.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/function_record.h"
#include "text/scan.h"

// --- the mold trail: containers (series and contexts) whose molding is in progress ---

static const void **Trail_Keys;  // open addressing, linear probing; null is empty
static int32_t Trail_Capacity, Trail_Used;

static inline uint32_t Trail_Hash(const void *p) {
    uint64_t x = (uint64_t)(uintptr_t)p;
    x ^= x >> 29;
    x *= 0x9E3779B97F4A7C15ull;
    return (uint32_t)(x >> 32);
}

static int32_t Trail_Find(const void *p) {
    if (!Trail_Capacity) return -1;
    uint32_t mask = (uint32_t)Trail_Capacity - 1;
    for (uint32_t i = Trail_Hash(p) & mask;; i = (i + 1) & mask) {
        if (Trail_Keys[i] == p) return (int32_t)i;
        if (!Trail_Keys[i]) return -1;
    }
}

static void Trail_Insert_Slot(const void *p) {
    uint32_t mask = (uint32_t)Trail_Capacity - 1;
    uint32_t i = Trail_Hash(p) & mask;
    while (Trail_Keys[i]) i = (i + 1) & mask;
    Trail_Keys[i] = p;
}

static void Trail_Add(const void *p) {
    if ((Trail_Used + 1) * 2 > Trail_Capacity) {
        const void **old = Trail_Keys;
        int32_t old_capacity = Trail_Capacity;
        Trail_Capacity = Trail_Capacity ? Trail_Capacity * 2 : 64;
        Trail_Keys = Mem_New<const void *>((size_t)Trail_Capacity);
        for (int32_t i = 0; i < old_capacity; i++)
            if (old[i]) Trail_Insert_Slot(old[i]);
    }
    Trail_Insert_Slot(p);
    Trail_Used++;
}

static void Trail_Remove(const void *p) {
    int32_t at = Trail_Find(p);
    if (at < 0) return;
    uint32_t mask = (uint32_t)Trail_Capacity - 1;
    uint32_t hole = (uint32_t)at;
    Trail_Keys[hole] = nullptr;
    Trail_Used--;
    // Pull later members of the probe run back over the hole so lookups still find them.
    for (uint32_t i = (hole + 1) & mask; Trail_Keys[i]; i = (i + 1) & mask) {
        uint32_t home = Trail_Hash(Trail_Keys[i]) & mask;
        bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
        if (movable) {
            Trail_Keys[hole] = Trail_Keys[i];
            Trail_Keys[i] = nullptr;
            hole = i;
        }
    }
}

// --- the frame stack ----------------------------------------------------------------

enum Frame_Kind : uint8_t { FRAME_BLOCK, FRAME_OBJECT, FRAME_FUNCTION, FRAME_PATH };

struct Mold_Frame {
    const void *owner;       // the series or context on the trail
    Function_Record *func;   // FRAME_FUNCTION
    int32_t next;            // next element, context slot or function part
    int32_t start;           // first element of a block
    Frame_Kind kind;
    uint8_t mold;
    uint8_t close;           // closing bracket of a block (a set-path's colon), 0 for none
    uint8_t newline;         // a line feed goes before the closing bracket
};

static Mold_Frame *Frames;
static int32_t Frame_Count, Frame_Capacity;
static int32_t Mold_Depth;  // nesting depth: one per block element and per object level

static Mold_Frame *Push_Frame(Frame_Kind kind, const void *owner, bool mold) {
    if (Frame_Count == Frame_Capacity) {
        int32_t cap = Frame_Capacity ? Frame_Capacity * 2 : 64;
        Frames = Frame_Capacity ? (Mold_Frame *)Mem_Realloc(Frames, sizeof(Mold_Frame) * (size_t)cap)
                                : Mem_New<Mold_Frame>((size_t)cap);
        Frame_Capacity = cap;
    }
    Mold_Frame *f = &Frames[Frame_Count++];
    memset(f, 0, sizeof *f);
    f->kind = kind;
    f->owner = owner;
    f->mold = mold;
    if (owner) Trail_Add(owner);
    return f;
}

static void Pop_Frame() {
    Mold_Frame *f = &Frames[--Frame_Count];
    if (f->owner) Trail_Remove(f->owner);
    if (f->kind != FRAME_FUNCTION) Mold_Depth--;
}

// --- small writers ------------------------------------------------------------------

static inline void Put_Byte(Series *out, char c) {
    char *p = Mold_Reserve(out, 1);
    *p++ = c;
    Mold_Commit(out, p);
}

static inline void Put_Text(Series *out, const char *text, size_t len) {
    char *p = Mold_Reserve(out, len);
    memcpy(p, text, len);
    Mold_Commit(out, p + len);
}

static inline void Put_Text(Series *out, const char *text) { Put_Text(out, text, strlen(text)); }

// Fewer than 16 bytes, as two overlapping moves of 8, 4 or 1 bytes, reading none past the end.
static inline void Copy_Short(char *to, const uint8_t *from, size_t len) {
    if (len >= 8) {
        uint64_t head, tail;
        memcpy(&head, from, 8);
        memcpy(&tail, from + len - 8, 8);
        memcpy(to, &head, 8);
        memcpy(to + len - 8, &tail, 8);
    } else if (len >= 4) {
        uint32_t head, tail;
        memcpy(&head, from, 4);
        memcpy(&tail, from + len - 4, 4);
        memcpy(to, &head, 4);
        memcpy(to + len - 4, &tail, 4);
    } else if (len) {
        to[0] = (char)from[0];
        to[len / 2] = (char)from[len / 2];
        to[len - 1] = (char)from[len - 1];
    }
}

// A string formed among a block's values (form of a block of words read from a text, say),
// after its space, in one write.
static inline void Put_Formed_String(Series *out, const Value *v, bool space) {
    Series *src = v->series;
    int32_t at = 0, end = 0;
    if (src) {
        end = src->length;
        at = v->index < 0 ? 0 : (v->index > end ? end : v->index);
    }
    size_t len = (size_t)(end - at);
    char *p = Mold_Reserve(out, len + 1);
    if (space) *p++ = ' ';
    // read after the room is made: the string may be the very text being written
    const uint8_t *text = src ? Bytes_At(src, at) : nullptr;
    if (len < 16) Copy_Short(p, text, len);
    else memcpy(p, text, len);
    Mold_Commit(out, p + len);
}

static void Put_Line_Indent(Series *out, int32_t depth) {
    size_t n = depth > 0 ? (size_t)depth * 4 : 0;
    char *p = Mold_Reserve(out, n + 1);
    *p++ = '\n';
    memset(p, ' ', n);
    Mold_Commit(out, p + n);
}

// A word's name with an optional one-character prefix and suffix (0 for none).
static void Put_Word(Series *out, const Value *v, char prefix, char suffix) {
    const char *name = Word_Name(v);
    size_t len = name ? strlen(name) : 0;
    char *p = Mold_Reserve(out, len + 2);
    if (prefix) *p++ = prefix;
    if (len) memcpy(p, name, len);
    p += len;
    if (suffix) *p++ = suffix;
    Mold_Commit(out, p);
}

static bool Open_Block(Series *out, const Value *v, bool mold);

// One path element: integers and words bare, a paren as its source (which may open a frame).
static bool Mold_Path_Element(Series *out, const Value *e) {
    if (e->type == TYPE_INTEGER) Mold_Integer(out, e->integer);
    else if (Is_Word_Type(e->type) && Word_Name(e)) Put_Text(out, Word_Name(e));
    else if (e->type == TYPE_PAREN) return Open_Block(out, e, true);
    else Put_Byte(out, '?');
    return false;
}

static bool Has_Paren(Series *s) {
    for (int32_t i = 0; i < s->length; i++)
        if (Cell_At(s, i)->type == TYPE_PAREN) return true;
    return false;
}

// A path's prefix and elements. A path holding parens is walked by a frame of its own, so
// the parens nest (and a path met again inside one of them molds as "...").
static bool Mold_Path(Series *out, const Value *v) {
    Series *s = v->series;
    int32_t len = s ? s->length : 0;
    if (v->type == TYPE_GET_PATH) Put_Byte(out, ':');
    else if (v->type == TYPE_LIT_PATH) Put_Byte(out, '\'');
    else if (v->type == TYPE_SET_PATH && len == 0) {
        Put_Byte(out, ':');
        return false;
    }
    if (len > 0 && Has_Paren(s)) {
        if (Trail_Find(s) >= 0) {
            Put_Text(out, "...");
            return false;
        }
        Mold_Frame *f = Push_Frame(FRAME_PATH, s, true);
        f->close = v->type == TYPE_SET_PATH ? ':' : 0;
        Mold_Depth++;
        return true;
    }
    for (int32_t i = 0; i < len; i++) {
        if (i) Put_Byte(out, '/');
        Mold_Path_Element(out, Cell_At(s, i));
    }
    if (v->type == TYPE_SET_PATH) Put_Byte(out, ':');
    return false;
}

// The message of an error: its id and the argument texts that say more than the id.
static void Mold_Error(Series *out, const Value *v) {
    Put_Text(out, "make error! \"");
    const Error_Record *e = v->error;
    if (e && e->id) {
        Mold_Escaped(out, (const uint8_t *)e->id, strlen(e->id), true);
        for (const char *arg : e->args) {
            if (!arg || strcmp(arg, e->id) == 0) continue;
            Put_Byte(out, ' ');
            Mold_Escaped(out, (const uint8_t *)arg, strlen(arg), true);
        }
    }
    Put_Byte(out, '"');
}

static void Mold_Datatype(Series *out, const Value *v, bool mold) {
    const char *name = Type_Code_Name(v->datatype);
    size_t len = strlen(name);
    if (!mold) {
        if (len && name[len - 1] == '!') len--;
        if (len > 63) len = 63;
    }
    Put_Text(out, name, len);
}

// An issue whose text would not read back as one issue token (a delimiter inside, or six hex
// digits, which read as a colour) is written as #[text] when that form reads back as it.
static bool Needs_Constructed_Form(const uint8_t *text, size_t len) {
    bool plain = len > 0 && len <= 60;
    bool hex = len == 6;
    bool closes = false;
    for (size_t i = 0; i < len; i++) {
        if (!text[i] || Is_Delimiter(text[i])) plain = false;
        if (!isxdigit(text[i])) hex = false;
        if (text[i] == ']' || !text[i]) closes = true;
    }
    if (plain && !hex) return false;
    static const char *const Reserved[] = {"none", "true", "false", "unset"};
    for (const char *r : Reserved)
        if (len == strlen(r) && memcmp(text, r, len) == 0) return false;
    return len > 0 && len <= 30 && !closes;
}

// A file name that would not read back as one token (a delimiter or a control character inside)
// is written quoted, %"a b", its characters escaped as in strings.
static bool File_Needs_Quotes(const uint8_t *text, size_t len) {
    for (size_t i = 0; i < len; i++)
        if (text[i] < 32 || text[i] == 127 || Is_Delimiter(text[i])) return true;
    return false;
}

static void Mold_Text_Series(Series *out, const Value *v, bool mold) {
    const uint8_t *text = v->series ? Bytes_At(v->series, Value_Index_Clamped(v)) : nullptr;
    size_t len = v->series ? (size_t)Value_Remaining(v) : 0;
    switch (v->type) {
    case TYPE_STRING:
        if (mold) Mold_String(out, text, len);
        else Put_Text(out, (const char *)text, len);
        return;
    case TYPE_TAG:
        Put_Byte(out, '<');
        if (mold) Mold_Token_Chars(out, text, len);
        else Put_Text(out, (const char *)text, len);
        Put_Byte(out, '>');
        return;
    default:
        if (mold && v->type == TYPE_ISSUE && Needs_Constructed_Form(text, len)) {
            Put_Text(out, "#[");
            Put_Text(out, (const char *)text, len);
            Put_Byte(out, ']');
            return;
        }
        if (mold && v->type == TYPE_FILE && File_Needs_Quotes(text, len)) {
            Put_Text(out, "%\"");
            Mold_Escaped(out, text, len, true);
            Put_Byte(out, '"');
            return;
        }
        if (mold && v->type == TYPE_FILE) Put_Byte(out, '%');
        if (mold && v->type == TYPE_ISSUE) Put_Byte(out, '#');
        if (mold) Mold_Token_Chars(out, text, len);
        else Put_Text(out, (const char *)text, len);
        return;
    }
}

// --- containers ---------------------------------------------------------------------

// Starts a block or paren; returns true when a frame was pushed for its elements.
static bool Open_Block(Series *out, const Value *v, bool mold) {
    bool paren = v->type == TYPE_PAREN;
    bool brackets = mold || paren;
    char open = paren ? '(' : '[', close = paren ? ')' : ']';
    Series *s = v->series;
    if (!s) {
        if (brackets) Put_Text(out, paren ? "()" : "[]");
        return false;
    }
    if (Trail_Find(s) >= 0) {
        if (brackets) Put_Byte(out, open);
        Put_Text(out, "...");
        if (brackets) Put_Byte(out, close);
        return false;
    }
    int32_t start = Value_Index_Clamped(v);
    bool newline = mold && s->tail_newline;
    if (start >= s->length && !newline) {
        if (brackets) Put_Text(out, paren ? "()" : "[]");
        return false;
    }
    if (brackets) Put_Byte(out, open);
    Mold_Frame *f = Push_Frame(FRAME_BLOCK, s, mold);
    f->next = f->start = start;
    f->close = brackets ? (uint8_t)close : 0;
    f->newline = newline;
    Mold_Depth++;
    return true;
}

static bool Open_Object(Series *out, const Value *v, bool mold) {
    Context *c = v->context;
    if (c && Trail_Find(c) >= 0) {
        Put_Text(out, "make object! [...]");
        return false;
    }
    Put_Text(out, "make object! [");
    Push_Frame(FRAME_OBJECT, c, mold);
    Mold_Depth++;
    return true;
}

static bool Open_Function(Series *out, const Value *v) {
    if (!v->func) {
        Put_Text(out, "?function");
        return false;
    }
    Put_Text(out, "func ");
    Push_Frame(FRAME_FUNCTION, nullptr, true)->func = v->func;
    return true;
}

// Writes one value; values that hold others get a frame, and the caller's loop finishes
// them. Returns true when a frame was pushed.
static bool Mold_One(Series *out, const Value *v, bool mold) {
    switch (v->type) {
    case TYPE_NONE: Put_Text(out, "none", 4); return false;
    case TYPE_UNSET: Put_Text(out, "unset", 5); return false;
    case TYPE_LOGIC: Put_Text(out, v->logic ? "true" : "false"); return false;
    case TYPE_INTEGER: Mold_Integer(out, v->integer); return false;
    case TYPE_DECIMAL: Mold_Decimal(out, v->decimal, mold); return false;
    case TYPE_CHAR:
        if (!mold) {
            Put_Byte(out, (char)v->chr);
            return false;
        }
        Put_Text(out, "#\"", 2);
        Mold_Escaped(out, &v->chr, 1, true);
        Put_Byte(out, '"');
        return false;
    case TYPE_TUPLE: Mold_Tuple(out, v); return false;
    case TYPE_PAIR:
        Mold_Integer(out, Pair_X(v));
        Put_Byte(out, 'x');
        Mold_Integer(out, Pair_Y(v));
        return false;
    case TYPE_STRING:
    case TYPE_FILE:
    case TYPE_URL:
    case TYPE_EMAIL:
    case TYPE_ISSUE:
    case TYPE_TAG: Mold_Text_Series(out, v, mold); return false;
    case TYPE_BINARY:
        if (!v->series) Mold_Binary(out, nullptr, 0, Binary_Base());
        else Mold_Binary(out, Bytes_At(v->series, Value_Index_Clamped(v)), (size_t)Value_Remaining(v), Binary_Base());
        return false;
    case TYPE_BLOCK:
    case TYPE_PAREN: return Open_Block(out, v, mold);
    case TYPE_WORD: Put_Word(out, v, 0, 0); return false;
    case TYPE_SET_WORD: Put_Word(out, v, 0, ':'); return false;
    case TYPE_GET_WORD: Put_Word(out, v, ':', 0); return false;
    case TYPE_LIT_WORD: Put_Word(out, v, '\'', 0); return false;
    case TYPE_REFINEMENT: Put_Word(out, v, '/', 0); return false;
    case TYPE_PATH:
    case TYPE_SET_PATH:
    case TYPE_GET_PATH:
    case TYPE_LIT_PATH: return Mold_Path(out, v);
    case TYPE_OBJECT: return Open_Object(out, v, mold);
    case TYPE_FUNCTION: return Open_Function(out, v);
    case TYPE_NATIVE: Put_Text(out, "?native"); return false;
    case TYPE_DATATYPE: Mold_Datatype(out, v, mold); return false;
    case TYPE_ERROR: Mold_Error(out, v); return false;
    case TYPE_TIME: Mold_Time(out, v->seconds, v->nanos); return false;
    case TYPE_DATE: Mold_Date(out, v); return false;
    case TYPE_MONEY: Mold_Money(out, v->integer); return false;
    case TYPE_IMAGE:
        if (!v->image) {
            Put_Text(out, "make image! []");
            return false;
        }
        Put_Text(out, "make image! [");
        Mold_Integer(out, v->image->width);
        Put_Byte(out, 'x');
        Mold_Integer(out, v->image->height);
        Put_Byte(out, ']');
        return false;
    case TYPE_BITSET: Mold_Bitset(out, v); return false;
    case TYPE_LIBRARY: Put_Text(out, "library"); return false;
    case TYPE_ROUTINE: Put_Text(out, "routine"); return false;
    case TYPE_STRUCT: {
        const char *text = Hooks.mold_struct(v);
        Put_Text(out, text ? text : "?");
        return false;
    }
    default: Put_Byte(out, '?'); return false;
    }
}

// Advances the top frame by one step: one or more elements, or its closing text.
static void Step_Frame(Series *out) {
    Mold_Frame *f = &Frames[Frame_Count - 1];
    bool mold = f->mold;
    switch (f->kind) {
    case FRAME_BLOCK: {
        Series *s = (Series *)f->owner;
        while (f->next < s->length) {
            const Value *e = Cell_At(s, f->next);
            if (!mold && e->type == TYPE_STRING) {
                Put_Formed_String(out, e, f->next++ > f->start);
                continue;
            }
            if (f->next > f->start) Put_Byte(out, ' ');
            f->next++;
            if (Mold_One(out, e, mold)) return;  // f may have moved with the stack
        }
        uint8_t close = f->close, newline = f->newline;
        Pop_Frame();
        if (newline) Put_Byte(out, '\n');
        if (close) Put_Byte(out, (char)close);
        return;
    }
    case FRAME_OBJECT: {
        Context *c = (Context *)f->owner;
        int32_t count = c ? c->count : 0;
        while (f->next < count) {
            int32_t i = f->next++;
            const char *name = c->names[i];
            if (name && strcmp(name, "self") == 0) continue;
            Put_Line_Indent(out, Mold_Depth);
            if (name) Put_Text(out, name);
            Put_Text(out, ": ", 2);
            const Value *e = &c->values[i];
            if (e->type == TYPE_WORD) {
                Put_Word(out, e, '\'', 0);
                continue;
            }
            if (Mold_One(out, e, mold)) return;
        }
        Pop_Frame();
        Put_Line_Indent(out, Mold_Depth);
        Put_Byte(out, ']');
        return;
    }
    case FRAME_PATH: {
        Series *s = (Series *)f->owner;
        while (f->next < s->length) {
            if (f->next > 0) Put_Byte(out, '/');
            if (Mold_Path_Element(out, Cell_At(s, f->next++))) return;  // f may have moved
        }
        uint8_t close = f->close;
        Pop_Frame();
        if (close) Put_Byte(out, (char)close);
        return;
    }
    case FRAME_FUNCTION: {
        Function_Record *fn = f->func;
        int32_t part = f->next++;
        if (part == 0) Mold_One(out, &fn->spec, true);
        else if (part == 1) Mold_One(out, &fn->body, true);
        else Pop_Frame();
        return;
    }
    }
}

void Mold_Value(Series *out, const Value *v, bool mold) {
    int32_t base = Frame_Count;
    int32_t saved_depth = Mold_Depth;
    try {
        if (Mold_One(out, v, mold))
            while (Frame_Count > base) Step_Frame(out);
    } catch (...) {
        while (Frame_Count > base) Pop_Frame();
        Mold_Depth = saved_depth;
        throw;
    }
}

void Form_Value(Series *out, const Value *v) { Mold_Value(out, v, false); }

void Mold_To_String(Value *out, const Value *v, bool mold) {
    Series *s = Make_Series(KIND_TEXT, 32);
    Mold_Value(s, v, mold);
    Set_Series(out, TYPE_STRING, s, 0);
}

// The text of a series the caller will not hold. A pointer into collected memory keeps that
// memory alive; a text big enough to have moved into a reservation of its own is copied out of
// it, since the reservation goes with its record, which nothing holds once this returns.
static const char *Text_Kept(Series *s) {
    if (s->storage != STORAGE_MAPPED) return (const char *)s->data.bytes;
    char *copy = static_cast<char *>(Mem_Alloc_Atomic((size_t)s->length + 1));
    memcpy(copy, s->data.bytes, (size_t)s->length);
    copy[s->length] = 0;
    return copy;
}

const char *Form_To_Text(const Value *v) {
    Series *s = Make_Series(KIND_TEXT, 32);
    Mold_Value(s, v, false);
    return Text_Kept(s);
}

const char *Mold_To_Text(const Value *v) {
    Series *s = Make_Series(KIND_TEXT, 32);
    Mold_Value(s, v, true);
    return Text_Kept(s);
}

// errors raised below the molder that name a value show it molded
static const bool Error_Text_Registered = (Error_Value_Text = Mold_To_Text, true);
