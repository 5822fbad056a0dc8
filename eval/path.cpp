// Path evaluation: walking a path's elements (parens evaluated) through objects, series,
// images, tuples, dates, times and pairs; calls with path refinements; get-paths that never
// fail; and set-path assignment, which walks through objects and blocks to the container of
// the last element and can change immediate values held in a variable or a block. The commonest
// paths, a word naming an object and a word naming one of its fields, read and set the field by
// a route remembered for each path.
#include "eval/path.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/calendar.h"
#include "core/context.h"
#include "core/image.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "core/hooks.h"
#include "core/arith.h"
#include "core/compare.h"
#include "text/mold.h"

const char *Path_Refinements[MAX_PATH_REFINEMENTS];
int Path_Refinement_Count = 0;

static bool Is_Callable(const Value *v) {
    return v->type == TYPE_FUNCTION || v->type == TYPE_NATIVE || v->type == TYPE_ROUTINE;
}

// True when the paren ended with break, return or exit, which end the path unfinished.
static bool __attribute__((noinline)) Eval_Element_Paren(Value *out, const Value *e) {
    Value paren = *e;
    Do_Block_In(out, &paren, Current_Context);
    return Unwind_Flag != UNWIND_NONE;
}

// Takes the word! elements from position `from` on as the refinements of a call; a paren
// names the refinement of the word it gives. A path may name every refinement a function
// can have; one naming more is refused rather than cut short, which would leave the
// arguments of the dropped ones to be evaluated on their own. The names are gathered here
// first, as a call inside a paren collects refinements of its own. True when a break,
// return or exit in a paren ends the path there (its value in out).
static bool Collect_Refinements(Value *out, Series *s, int32_t from) {
    const char *names[MAX_PATH_REFINEMENTS];
    int count = 0;
    for (int32_t i = from; i < s->length; i++) {
        const Value *e = Cell_At(s, i);
        Value given;
        if (e->type == TYPE_PAREN) {
            if (Eval_Element_Paren(&given, e)) {
                *out = given;
                return true;
            }
            e = &given;
        }
        if (e->type != TYPE_WORD) continue;
        if (count == MAX_PATH_REFINEMENTS) Throw_Error("invalid-path", Word_Name(e));
        names[count++] = Word_Name(e);
    }
    memcpy(Path_Refinements, names, sizeof(const char *) * (size_t)count);
    Path_Refinement_Count = count;
    return false;
}

// A get-word element stands for its value, a lit-word for a plain word, and a paren for
// the value it evaluates to (used as it is, so it selects as that value written there would).
// True when a break, return or exit in a paren ends the path there.
static inline bool Prepare_Element(Value *out, const Value *e) {
    if (e->type == TYPE_GET_WORD) {
        Value *cell = Lookup_Word(e);
        *out = cell ? *cell : *e;
    } else if (e->type == TYPE_PAREN) {
        return Eval_Element_Paren(out, e);
    } else {
        *out = *e;
        if (e->type == TYPE_LIT_WORD) out->type = TYPE_WORD;
    }
    return false;
}

// A block, string or binary takes an integer or a word. A paren that gives anything else
// there is refused: the whole series in its place would pass for a selected item.
static void Check_Paren_Selector(const Value *raw, const Value *container, const Value *e) {
    if (raw->type != TYPE_PAREN || e->type == TYPE_INTEGER || e->type == TYPE_WORD) return;
    int t = container->type;
    if (t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_STRING || t == TYPE_BINARY) Throw_Error("invalid-path", "path");
}

static bool Word_Is(const Value *e, const char *name) {
    return e->type == TYPE_WORD && strcasecmp(Word_Name(e), name) == 0;
}

static const char *Element_Name(const Value *e) {
    return Is_Word_Type(e->type) ? Word_Name(e) : "path";
}

static void Select_In_Date(Value *out, const Value *date, const Value *e) {
    if (e->type != TYPE_WORD) Throw_Error("invalid-path", "path");
    int64_t y;
    int m, d;
    Date_Parts parts = Date_Of(date);
    Civil_From_Days(parts.day, &y, &m, &d);
    if (Word_Is(e, "year")) Set_Integer(out, y);
    else if (Word_Is(e, "month")) Set_Integer(out, m);
    else if (Word_Is(e, "day")) Set_Integer(out, d);
    else if (Word_Is(e, "date")) {
        Set_Date(out, Date_Parts{parts.day, 0, 0, 0}, false);
    } else if (Word_Is(e, "time")) {
        if (!(date->flags & VALUE_HAS_TIME)) Set_None(out);
        else Set_Time(out, parts.secs, parts.nanos);
    } else if (Word_Is(e, "zone")) Set_Time(out, (int64_t)parts.zone * 60, 0);
    else if (Word_Is(e, "weekday")) {
        int64_t w = (parts.day + 3) % 7;
        if (w < 0) w += 7;
        Set_Integer(out, w + 1);
    } else if (Word_Is(e, "yearday")) Set_Integer(out, parts.day - Days_From_Civil(y, 1, 1) + 1);
    else Throw_Error("no-field", Word_Name(e));
}

static void Select_In_Time(Value *out, const Value *t, const Value *e) {
    int64_t s = t->seconds;
    if (Word_Is(e, "hour")) Set_Integer(out, s / 3600);
    else if (Word_Is(e, "minute")) Set_Integer(out, (s % 3600) / 60);
    else if (Word_Is(e, "second")) Set_Decimal(out, (double)(s % 60) + t->nanos / 1e9);
    else if (Is_Word_Type(e->type)) Throw_Error("no-field", Word_Name(e));
    else Throw_Error("invalid-path", "path");
}

static void Append_Segment(Series *s, const Value *e) {
    if (e->type == TYPE_INTEGER) {
        char buf[32];
        snprintf(buf, sizeof buf, "%lld", (long long)e->integer);
        Append_Text(s, buf);
    } else if (e->type == TYPE_STRING) {
        Append_Bytes(s, Text_At(e->series, Value_Index_Clamped(e)), (size_t)Value_Remaining(e));
    } else {
        Append_Text(s, Word_Name(e));
    }
}

// Applies one selector to the current value (paths that may fail).
static void Select_Element(Value *cur, const Value *e) {
    switch (cur->type) {
    case TYPE_OBJECT:
        // Word selectors on objects (and the calls they make) are handled by the caller.
        Throw_Error("invalid-path", Element_Name(e));
    case TYPE_FILE:
    case TYPE_URL:
    case TYPE_EMAIL: {
        if (e->type != TYPE_INTEGER && e->type != TYPE_STRING && e->type != TYPE_WORD)
            Throw_Error("invalid-path", "path");
        Series *s = Make_Series(KIND_TEXT, Value_Remaining(cur) + 16);
        Append_Bytes(s, Text_At(cur->series, Value_Index_Clamped(cur)), (size_t)Value_Remaining(cur));
        if (s->length > 0 && s->data.bytes[s->length - 1] != '/') Append_Byte(s, '/');
        Append_Segment(s, e);
        Set_Series(cur, cur->type, s, 0);
        return;
    }
    case TYPE_STRING:
    case TYPE_BINARY:
    case TYPE_BLOCK:
        if (e->type == TYPE_INTEGER) {
            int64_t n = e->integer;
            if (n < 1 || n > Value_Remaining(cur)) Throw_Error("out-of-range");
            int32_t i = Value_Index_Clamped(cur) + (int32_t)n - 1;
            if (cur->type == TYPE_BLOCK) *cur = *Cell_At(cur->series, i);
            else Set_Char(cur, *Bytes_At(cur->series, i));
            return;
        }
        if (e->type == TYPE_WORD) {
            if (cur->type != TYPE_BLOCK) Throw_Error("invalid-path", Word_Name(e));
            Series *s = cur->series;
            for (int32_t i = Value_Index_Clamped(cur); i < s->length; i++) {
                if (Values_Equal(Cell_At(s, i), e, false)) {
                    if (i + 1 >= s->length) break;
                    *cur = *Cell_At(s, i + 1);
                    return;
                }
            }
            Throw_Error("no-field", Word_Name(e));
        }
        return;
    case TYPE_IMAGE: {
        Image_Record *img = cur->image;
        if (e->type == TYPE_INTEGER) {
            int64_t n = e->integer, total = (int64_t)img->width * img->height;
            if (n < 1 || n > total) Throw_Error("out-of-range");
            uint8_t *p = img->pixels + (n - 1) * 4;
            Set_Tuple(cur, p[0], p[1], p[2], p[3]);
            return;
        }
        if (Word_Is(e, "size")) Set_Pair(cur, img->width, img->height);
        else if (Word_Is(e, "width")) Set_Integer(cur, img->width);
        else if (Word_Is(e, "height")) Set_Integer(cur, img->height);
        else if (e->type == TYPE_WORD) Throw_Error("no-field", Word_Name(e));
        else Throw_Error("invalid-path", "path");
        return;
    }
    case TYPE_TUPLE:
        if (e->type == TYPE_INTEGER) {
            if (e->integer < 1 || e->integer > cur->tuple_len) Throw_Error("out-of-range");
            Set_Integer(cur, Tuple_Bytes(cur)[e->integer - 1]);
            return;
        }
        Throw_Error("invalid-path", Element_Name(e));
    case TYPE_DATE: {
        Value d = *cur;
        Select_In_Date(cur, &d, e);
        return;
    }
    case TYPE_TIME: {
        Value t = *cur;
        Select_In_Time(cur, &t, e);
        return;
    }
    case TYPE_STRUCT: {
        if (e->type != TYPE_WORD) Throw_Error("invalid-path", Element_Name(e));
        Value s = *cur;
        Hooks.struct_get_field(cur, &s, e);
        return;
    }
    case TYPE_PAIR:
        if (Word_Is(e, "x") || (e->type == TYPE_INTEGER && e->integer == 1)) Set_Integer(cur, Pair_X(cur));
        else if (Word_Is(e, "y") || (e->type == TYPE_INTEGER && e->integer == 2)) Set_Integer(cur, Pair_Y(cur));
        else if (e->type == TYPE_INTEGER) Set_Integer(cur, 0);
        else if (e->type == TYPE_WORD) Throw_Error("no-field", Word_Name(e));
        else Throw_Error("invalid-path", "path");
        return;
    default:
        Throw_Error("invalid-path", Element_Name(e));
    }
}

// The value a path starts from. A word head is looked up (a missing one raises when
// `strict`, else gives none) and its variable cell returned; other heads are evaluated simply.
static Value *Path_Head(Value *cur, const Value *head, bool strict) {
    if (head->type != TYPE_WORD) {
        Eval_Simple(cur, head);
        return nullptr;
    }
    Value *cell = Lookup_Word(head);
    if (cell) *cur = *cell;
    else if (strict) Throw_Error("not-defined", Word_Name(head));
    else Set_None(cur);
    return cell;
}

// Remembered short routes, one for each hash of a path's head cell: a head word of head_sym
// looked up from `from`, the variable it found and the object that held, and the field of
// field_sym in that object. One is taken while the layout stamp stays and the variable still
// holds that object; the path's words and the context its head is looked up from are compared
// each time, so a path rebound, run from elsewhere or met at the same hash is never misled.
struct Path_Memo {
    Context *from;
    Value *variable;
    Context *object;
    Value *field;
    uint64_t stamp;
    uint32_t head_sym;
    uint32_t field_sym;
    uint64_t spare[2];
};
static_assert(sizeof(Path_Memo) == 64, "a remembered route is 64 bytes");
enum { Path_Memo_Size = 1024 };
// Until the first route is remembered, an empty table that no stamp matches stands in; the
// table made then is a collector root, so what it remembers stays alive.
static Path_Memo No_Path_Memos[Path_Memo_Size];
static Path_Memo *Path_Memos = No_Path_Memos;

static inline Path_Memo &Path_Memo_Of(const Value *head) {
    // cells are 32 bytes apart; entries are 64
    return *reinterpret_cast<Path_Memo *>(reinterpret_cast<char *>(Path_Memos) +
                                          (((uintptr_t)head * 2) & ((Path_Memo_Size - 1) * sizeof(Path_Memo))));
}

// A path's position at in its series s, clamped to the series.
static inline int32_t Start_In(Series *s, int32_t at) { return at < 0 ? 0 : (at > s->length ? s->length : at); }

// The short route of the commonest paths, `word/word` where the word names an object and the
// second word one of its fields, as remembered for the path at s, at (a path of two words from
// position at): true with the field's cell in *field, else false. It calls nothing.
static inline bool Remembered_Field(Series *s, int32_t at, Value **field) {
    if (at < 0 || s->length - at != 2) return false;
    const Value *head = Cell_At(s, at);
    const Path_Memo &m = Path_Memo_Of(head);
    if (m.stamp != Layout_Stamp || head->type != TYPE_WORD || head[1].type != TYPE_WORD ||
        head->sym != m.head_sym || head[1].sym != m.field_sym)
        return false;
    Context *from = head->binding ? head->binding : Current_Context;
    if (from != m.from || m.variable->type != TYPE_OBJECT || m.variable->context != m.object) return false;
    *field = m.field;
    return true;
}

// Remembers the short route of the two-word path whose head cell is head: the head word, looked
// up from the context it names or the current one, found variable, which holds an object. Gives
// the cell of the field the second word names in the object's own context, else null (no route).
static Value *Remember_Route(const Value *head, Value *variable) {
    const Value *e = head + 1;
    Value *field = Find_Field_Sym(variable->context, e->sym);
    if (!field) return nullptr;
    if (Path_Memos == No_Path_Memos)
        Path_Memos = static_cast<Path_Memo *>(Mem_Alloc_Root(sizeof(Path_Memo) * Path_Memo_Size));
    Path_Memo &m = Path_Memo_Of(head);
    m.from = head->binding ? head->binding : Current_Context;
    m.variable = variable;
    m.object = variable->context;
    m.field = field;
    m.stamp = Layout_Stamp;
    m.head_sym = head->sym;
    m.field_sym = e->sym;
    return field;
}

// True when the path at s, start is two plain words and its head's variable holds an object (a
// variable is found only for a word head): the short route's shape.
static inline bool Short_Route_Shape(Series *s, int32_t start, const Value *variable) {
    return variable && variable->type == TYPE_OBJECT && s->length - start == 2 && Cell_At(s, start + 1)->type == TYPE_WORD;
}

// The general route of a path that may fail.
static void __attribute__((noinline)) Eval_Path_At(Value *out, Series *s, int32_t start, const Value *block,
                                                    int32_t *index) {
    if (start >= s->length) {
        Set_None(out);
        return;
    }
    Value cur;
    Value *cell = Path_Head(&cur, Cell_At(s, start), true);
    if (cell && Is_Callable(cell)) {
        Function_Record *f = cell->func;  // a paren among the refinements may reassign the word
        if (Collect_Refinements(out, s, start + 1)) return;
        Apply_Function(out, f, block, index);
        return;
    }
    if (Short_Route_Shape(s, start, cell)) {
        if (Value *field = Remember_Route(Cell_At(s, start), cell)) {
            if (!Is_Callable(field)) {
                *out = *field;
                return;
            }
            Path_Refinement_Count = 0;
            Apply_Function(out, field->func, block, index);
            return;
        }
    }
    for (int32_t i = start + 1; i < s->length; i++) {
        Value e;
        if (Prepare_Element(&e, Cell_At(s, i))) {
            *out = e;
            return;
        }
        if (cur.type == TYPE_OBJECT && e.type == TYPE_WORD) {
            Value *cell = Find_Word_Sym(cur.context, e.sym);
            if (!cell) Throw_Error("no-field", Word_Name(&e));
            if (Is_Callable(cell)) {
                Function_Record *f = cell->func;
                if (Collect_Refinements(out, s, i + 1)) return;
                Apply_Function(out, f, block, index);
                return;
            }
            cur = *cell;
            continue;
        }
        Check_Paren_Selector(Cell_At(s, i), &cur, &e);
        Select_Element(&cur, &e);
    }
    *out = cur;
}

void Eval_Path(Value *out, const Value *path, const Value *block, int32_t *index) {
    Series *s = path->series;
    int32_t at = path->index;
    Value *field;
    if (Remembered_Field(s, at, &field) && !Is_Callable(field)) {
        *out = *field;
        return;
    }
    Eval_Path_At(out, s, Start_In(s, at), block, index);
}

void Eval_Get_Path(Value *out, const Value *path) {
    Series *s = path->series;
    int32_t start = Value_Index_Clamped(path);
    if (start >= s->length) {
        Set_None(out);
        return;
    }
    Value cur;
    Path_Head(&cur, Cell_At(s, start), false);
    for (int32_t i = start + 1; i < s->length; i++) {
        Value e;
        if (Prepare_Element(&e, Cell_At(s, i))) {
            *out = e;
            return;
        }
        if (cur.type == TYPE_OBJECT && e.type == TYPE_WORD) {
            Value *cell = Find_Word_Sym(cur.context, e.sym);
            if (cell) cur = *cell;
            else Set_None(&cur);
        } else if (cur.type == TYPE_BLOCK && e.type == TYPE_INTEGER) {
            if (e.integer >= 1 && e.integer <= Value_Remaining(&cur))
                cur = *Cell_At(cur.series, Value_Index_Clamped(&cur) + (int32_t)e.integer - 1);
        } else if (cur.type == TYPE_STRUCT && e.type == TYPE_WORD) {
            Value s = cur;
            if (Hooks.struct_has_field(&s, &e)) Hooks.struct_get_field(&cur, &s, &e);
            else Set_None(&cur);
        } else if (cur.type == TYPE_BLOCK && e.type == TYPE_WORD) {
            Series *b = cur.series;
            for (int32_t j = Value_Index_Clamped(&cur); j + 1 < b->length; j++) {
                if (Values_Equal(Cell_At(b, j), &e, false)) {
                    cur = *Cell_At(b, j + 1);
                    break;
                }
            }
        }
    }
    *out = cur;
}

// --- set-path assignment ----------------------------------------------------

static void Set_Date_Field(Value *cell, const Value *key, const Value *v) {
    Date_Parts d = Date_Of(cell);
    bool has_time = Date_Has_Time(cell);
    int64_t y;
    int m, day;
    Civil_From_Days(d.day, &y, &m, &day);
    if (Word_Is(key, "year") || Word_Is(key, "month") || Word_Is(key, "day")) {
        int64_t n = v->type == TYPE_INTEGER ? v->integer : 0, year = y, month = m, mday = day;
        if (Word_Is(key, "year")) year = n;
        else if (Word_Is(key, "month")) month = n;
        else mday = n;
        if (!Days_From_Civil_Checked(year, month, mday, &d.day)) Throw_Error("out-of-range", Mold_To_Text(v));
    } else if (Word_Is(key, "date")) {
        if (v->type != TYPE_DATE) Throw_Error("invalid-arg", "date");
        d.day = Date_Of(v).day;
    } else if (Word_Is(key, "zone")) {
        if (v->type == TYPE_TIME) d.zone = (int32_t)(v->seconds / 60);
        else if (v->type == TYPE_DATE) d.zone = Date_Of(v).zone;
        else if (v->type == TYPE_INTEGER) d.zone = (int32_t)(v->integer * 60);
        else Throw_Error("invalid-arg", "zone");
    } else if (Word_Is(key, "time")) {
        if (v->type == TYPE_NONE) {
            Set_Date(cell, Date_Parts{d.day, 0, 0, 0}, false);
            return;
        }
        if (v->type == TYPE_TIME) {
            d.secs = v->seconds;
            d.nanos = v->nanos;
        } else if (v->type == TYPE_DATE) {
            Date_Parts t = Date_Of(v);
            d.secs = t.secs;
            d.nanos = t.nanos;
        } else if (v->type == TYPE_INTEGER) {
            d.secs = v->integer;
            d.nanos = 0;
        } else if (v->type == TYPE_DECIMAL) {
            double whole = floor(v->decimal);
            d.secs = Truncate_To_Int64(whole);
            d.nanos = (int32_t)Round_Half_Away((v->decimal - whole) * 1e9);
        } else {
            Throw_Error("invalid-arg", "time");
        }
        has_time = true;
    } else {
        Throw_Error("no-field", Element_Name(key));
    }
    Set_Date(cell, d, has_time);
}

static void Put_Into(Value *container, Value *holder, const Value *key, const Value *v) {
    switch (container->type) {
    case TYPE_OBJECT:
        if (key->type == TYPE_WORD) Set_Or_Add_Sym(container->context, Word_Name(key), key->sym, v);
        return;
    case TYPE_PAIR:
        if (!holder) return;
        if (Word_Is(key, "x") || Word_Is(key, "y")) {
            int64_t n = v->type == TYPE_INTEGER   ? v->integer
                        : v->type == TYPE_DECIMAL ? Round_Half_Away(v->decimal)
                                                  : 0;
            if (Word_Is(key, "x")) Set_Pair(holder, n, Pair_Y(holder));
            else Set_Pair(holder, Pair_X(holder), n);
        } else if (key->type == TYPE_WORD) {
            Throw_Error("no-field", Word_Name(key));
        }
        return;
    case TYPE_TUPLE:
        if (!holder || key->type != TYPE_INTEGER) return;
        if (key->integer < 1 || key->integer > 10) Throw_Error("out-of-range");
        // a part past the tuple's length lengthens it; the parts in between become 0
        for (int i = holder->tuple_len; i < key->integer - 1; i++) Tuple_Bytes(holder)[i] = 0;
        if (key->integer > holder->tuple_len) holder->tuple_len = (uint8_t)key->integer;
        Tuple_Bytes(holder)[key->integer - 1] = v->type == TYPE_INTEGER ? (uint8_t)(v->integer & 0xff) : 0;
        return;
    case TYPE_DATE:
        if (holder && key->type == TYPE_WORD) Set_Date_Field(holder, key, v);
        return;
    case TYPE_STRUCT:
        if (key->type != TYPE_WORD) Throw_Error("invalid-path", Element_Name(key));
        Hooks.struct_set_field(container, key, v);
        return;
    case TYPE_BLOCK:
    case TYPE_PAREN: {
        Series *s = container->series;
        if (key->type == TYPE_INTEGER) {
            if (key->integer < 1 || key->integer > Value_Remaining(container)) Throw_Error("out-of-range");
            *Cell_At(s, Value_Index_Clamped(container) + (int32_t)key->integer - 1) = *v;
            return;
        }
        if (key->type == TYPE_WORD && container->type == TYPE_BLOCK) {
            for (int32_t i = Value_Index_Clamped(container); i < s->length; i++) {
                if (Values_Equal(Cell_At(s, i), key, false) && i + 1 < s->length) {
                    *Cell_At(s, i + 1) = *v;
                    return;
                }
            }
            Value k = *key;
            Append_Value(s, &k);
            Append_Value(s, v);
        }
        return;
    }
    case TYPE_STRING:
    case TYPE_BINARY: {
        if (key->type != TYPE_INTEGER) return;
        if (key->integer < 1 || key->integer > Value_Remaining(container)) Throw_Error("out-of-range");
        uint8_t byte;
        if (v->type == TYPE_CHAR) byte = v->chr;
        else if (v->type == TYPE_INTEGER) byte = (uint8_t)v->integer;
        else byte = (uint8_t)Form_To_Text(v)[0];
        *Bytes_At(container->series, Value_Index_Clamped(container) + (int32_t)key->integer - 1) = byte;
        return;
    }
    case TYPE_IMAGE: {
        Image_Record *img = container->image;
        if (key->type != TYPE_INTEGER || v->type != TYPE_TUPLE) return;
        if (key->integer < 1 || key->integer > (int64_t)img->width * img->height) return;
        uint8_t *p = img->pixels + (key->integer - 1) * 4;
        p[0] = Tuple_Bytes(v)[0];
        p[1] = Tuple_Bytes(v)[1];
        p[2] = Tuple_Bytes(v)[2];
        p[3] = v->tuple_len >= 4 ? Tuple_Bytes(v)[3] : 0;
        return;
    }
    default:
        return;
    }
}

// One step of a set-path's walk: the value the element selects in cur and the cell that holds
// it (so an immediate value there can be changed in place). Objects give their field, blocks
// their n-th item or the item after a word; any other value ends the walk (false).
static bool Walk_Step(Value *cur, Value **holder, const Value *e) {
    if (cur->type == TYPE_STRUCT) {
        // a struct field on the way is read like a path element; it is not a variable
        if (e->type != TYPE_WORD) Throw_Error("invalid-path", Element_Name(e));
        Value st = *cur;
        Hooks.struct_get_field(cur, &st, e);
        *holder = nullptr;
        return true;
    }
    if (cur->type == TYPE_OBJECT) {
        Value *cell = e->type == TYPE_WORD ? Find_Word_Sym(cur->context, e->sym) : nullptr;
        if (!cell) Throw_Error("no-field", e->type == TYPE_WORD ? Word_Name(e) : "?");
        *cur = *cell;
        *holder = cell;
        return true;
    }
    if (cur->type != TYPE_BLOCK && cur->type != TYPE_PAREN) return false;
    Series *s = cur->series;
    int32_t at = Value_Index_Clamped(cur);
    if (e->type == TYPE_INTEGER) {
        if (e->integer < 1 || e->integer > Value_Remaining(cur)) Throw_Error("out-of-range");
        at += (int32_t)e->integer - 1;
    } else if (e->type == TYPE_WORD) {
        while (at + 1 < s->length && !Values_Equal(Cell_At(s, at), e, false)) at++;
        if (at + 1 >= s->length) Throw_Error("no-field", Word_Name(e));
        at++;
    } else {
        return false;
    }
    *holder = Cell_At(s, at);
    *cur = **holder;
    return true;
}

enum { SET_PATH_SHORT = 8 };

// A set-path of three or more elements: prepares every element after the head, looks up the
// head and walks to the container of the last element. Gives the key and the cell holding
// the container (null when no cell does, and when a paren's break or return ends the path).
static Value *__attribute__((noinline)) Walk_Set_Path(Series *s, int32_t start, int32_t n, Value *cur, Value *key) {
    Value short_list[SET_PATH_SHORT];
    Value *elements = n <= SET_PATH_SHORT ? short_list : Mem_New<Value>((size_t)n);
    for (int32_t i = 1; i < n; i++) {
        if (Prepare_Element(&elements[i], Cell_At(s, start + i))) {
            Set_None(cur);
            return nullptr;
        }
    }
    // the cell holding the current value: the head's variable, then the field or item reached
    Value *holder = Path_Head(cur, Cell_At(s, start), false);
    int32_t step = 1;
    while (step < n - 1 && Walk_Step(cur, &holder, &elements[step])) step++;
    // a walk stopped early (at a pair, a date...) hands the key to the value it stopped at
    *key = elements[n - 1];
    return holder;
}

static void Assign_Set_Path_At(Series *s, int32_t start, const Value *v) {
    int32_t n = s->length - start;
    if (n < 2) return;
    // Every element after the head is prepared (parens run, left to right) before the head is
    // looked up and the walk begins, so the cells the walk holds on to cannot be moved by a
    // paren that grows a block or a context.
    Value cur, key;
    Value *holder;
    if (n == 2) {
        if (Prepare_Element(&key, Cell_At(s, start + 1))) return;
        holder = Path_Head(&cur, Cell_At(s, start), false);
        if (Short_Route_Shape(s, start, holder)) {
            if (Value *field = Remember_Route(Cell_At(s, start), holder)) {
                *field = *v;
                return;
            }
        }
    } else {
        holder = Walk_Set_Path(s, start, n, &cur, &key);
        if (Unwind_Flag != UNWIND_NONE) return;
    }
    if (holder && holder->type != cur.type) holder = nullptr;
    Check_Paren_Selector(Cell_At(s, s->length - 1), &cur, &key);
    Put_Into(holder ? holder : &cur, holder, &key, v);
}

// Stores the value in out through the set-path at s, from position at; out keeps that value (a
// cell the walk reaches, or a paren in the path, may be out itself).
static void __attribute__((noinline)) Assign_Set_Path_From(Series *s, int32_t at, Value *out) {
    Value v = *out;
    Assign_Set_Path_At(s, Start_In(s, at), &v);
    *out = v;
}

void Eval_Set_Path(Value *out, const Value *path, const Value *block, int32_t *index) {
    // the path's series and position are kept apart from the block, which may change while the
    // value is computed
    Series *s = path->series;
    int32_t at = path->index;
    Do_Next(out, block, index);
    Value *field;
    if (Remembered_Field(s, at, &field)) {
        *field = *out;
        return;
    }
    Assign_Set_Path_From(s, at, out);
}
