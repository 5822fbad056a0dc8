// Binding and objects: Bind_Block and Bind_Spec walk blocks deeply and point words at a
// context; Make_Object evaluates a spec in a fresh context (cloning a prototype's fields
// first); Copy_Deep and Copy_Rebind copy block trees, Clone_Function gives a cloned
// object's methods their own frames.
#include "eval/object.h"

#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "core/context.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/series.h"
#include "eval/error.h"
#include "eval/eval.h"
#include "eval/function.h"

static void Bind_Walk(Series *s, Context *ctx, bool forced, const uint32_t *extra, int extra_count) {
    Check_Stack();
    for (int32_t i = 0; i < s->length; i++) {
        Value *item = Cell_At(s, i);
        if (Is_Bindable_Word(item->type)) {
            bool bind = forced || item->binding == ctx || Find_Slot_Sym(ctx, item->sym) >= 0;
            for (int k = 0; !bind && k < extra_count; k++) bind = extra[k] == item->sym;
            if (bind) item->binding = ctx;
        } else if (Is_Block_Type(item->type) && item->series != s) {
            Bind_Walk(item->series, ctx, forced, extra, extra_count);
        }
    }
}

void Bind_Block(const Value *block, Context *ctx, bool forced) {
    if (!Is_Block_Type(block->type) || !ctx) return;
    Bind_Walk(block->series, ctx, forced, nullptr, 0);
}

// Names of the set-words at the top level of a spec, at most 512.
static int Collect_Set_Words(const Value *spec, uint32_t *syms, const char **names) {
    int n = 0;
    Series *s = spec->series;
    for (int32_t i = 0; i < s->length && n < 512; i++) {
        Value *item = Cell_At(s, i);
        if (item->type != TYPE_SET_WORD) continue;
        syms[n] = item->sym;
        names[n++] = Word_Name(item);
    }
    return n;
}

void Bind_Spec(const Value *spec, Context *ctx) {
    if (!Is_Block_Type(spec->type)) return;
    uint32_t syms[512];
    const char *names[512];
    int n = Collect_Set_Words(spec, syms, names);
    Bind_Walk(spec->series, ctx, false, syms, n);
}

// One deep copy in progress. Each series met is copied once: a series reached again (shared
// by two values, or containing itself) maps to the same copy, so the copy has the shape of
// the original and a cycle closes instead of looping.
struct Tree_Copy {
    Context *old_frame, *new_frame, *old_object, *new_object;
    bool rebind;  // words move to the new frame and object; texts stay shared
    bool paths;   // path series are copied as well as blocks and parens
    std::unordered_map<Series *, Series *, std::hash<Series *>, std::equal_to<Series *>,
                       gc_allocator<std::pair<Series *const, Series *>>>
        copies;
};

static bool Copies_Series(const Tree_Copy *c, int type) {
    if (type == TYPE_STRING || type == TYPE_BINARY) return !c->rebind;
    if (Is_Text_Type(type)) return c->paths;  // files, urls, emails, tags: copy/deep copies them too
    if (type == TYPE_BLOCK || type == TYPE_PAREN) return true;
    return Is_Block_Type(type) && (c->rebind || c->paths);
}

static void Copy_Tree(Tree_Copy *c, Value *out, const Value *v, int depth);

// Replaces each cell of s (a new series) by its deep copy.
static void Copy_Cells(Tree_Copy *c, Series *s, int depth) {
    if (depth > 100000) Throw_Error("stack-overflow");
    for (int32_t i = 0; i < s->length; i++) {
        Value cell;
        Copy_Tree(c, &cell, Cell_At(s, i), depth + 1);
        *Cell_At(s, i) = cell;
    }
}

static void Copy_Tree(Tree_Copy *c, Value *out, const Value *v, int depth) {
    Check_Stack();
    *out = *v;
    if (Copies_Series(c, v->type) && v->series) {
        Series *src = v->series;
        auto seen = c->copies.find(src);
        if (seen != c->copies.end()) {
            out->series = seen->second;
            return;
        }
        Series *s = Make_Series(src->kind, src->length);
        c->copies.emplace(src, s);
        out->series = s;
        if (src->kind != KIND_CELLS) {
            Append_Bytes(s, src->data.bytes, (size_t)src->length);
            return;
        }
        s->tail_newline = src->tail_newline;
        for (int32_t i = 0; i < src->length; i++) Append_Value(s, Cell_At(src, i));
        Copy_Cells(c, s, depth);
        return;
    }
    if (c->rebind && Is_Bindable_Word(v->type)) {
        if (c->old_frame && v->binding == c->old_frame) out->binding = c->new_frame;
        else if (c->old_object && v->binding == c->old_object) out->binding = c->new_object;
    }
}

void Copy_Deep(Value *out, const Value *v) {
    Tree_Copy c{nullptr, nullptr, nullptr, nullptr, false, false, {}};
    Copy_Tree(&c, out, v, 0);
}

void Copy_Cells_Deep(Series *s, Series *original) {
    Tree_Copy c{nullptr, nullptr, nullptr, nullptr, false, true, {}};
    if (original) c.copies.emplace(original, s);
    Copy_Cells(&c, s, 0);
}

void Copy_Rebind(Value *out, const Value *block, Context *old_frame, Context *new_frame, Context *old_object,
                 Context *new_object) {
    Tree_Copy c{old_frame, new_frame, old_object, new_object, true, true, {}};
    Copy_Tree(&c, out, block, 0);
}

Function_Record *Clone_Function(Function_Record *f, Context *old_object, Context *new_object) {
    Function_Record *c = Mem_New<Function_Record>();
    *c = *f;
    c->refcount = 1;
    c->plain_frame = 0;
    c->defining = new_object;
    Context *frame = Make_Context(new_object);
    if (f->frame)
        for (int32_t i = 0; i < f->frame->count; i++)
            Context_Append_Sym(frame, f->frame->names[i], f->frame->syms[i], &f->frame->values[i]);
    c->frame = frame;
    if (Is_Block_Type(f->body.type)) Copy_Rebind(&c->body, &f->body, f->frame, frame, old_object, new_object);
    return c;
}

// Evaluates an object spec in its new context: a set-word takes the value of the expression
// after it. In "with" mode a plain word takes the next item as written (a paren evaluated)
// and other items are skipped; otherwise every other expression is evaluated and dropped.
static void Walk_Spec(const Value *spec, Context *ctx, bool with_mode) {
    Context *saved = Current_Context;
    Current_Context = ctx;
    Series *s = spec->series;
    int32_t index = 0;
    while (index < s->length && Unwind_Flag == UNWIND_NONE) {
        Value *item = Cell_At(s, index);
        Value word = *item, result;
        if (item->type == TYPE_SET_WORD) {
            index++;
            Do_Next(&result, spec, &index);
        } else if (with_mode && item->type == TYPE_WORD) {
            if (++index >= s->length) break;
            Value *next = Cell_At(s, index++);
            if (next->type == TYPE_PAREN) {
                Value paren = *next;
                Do_Block_In(&result, &paren, Current_Context);
            } else {
                result = *next;
            }
        } else {
            if (with_mode) index++;
            else Do_Next(&result, spec, &index);
            continue;
        }
        Set_Or_Add_Sym(ctx, Word_Name(&word), word.sym, &result);
    }
    Current_Context = saved;
}

void Make_Object(Value *out, const Value *prototype, const Value *spec, bool with_mode) {
    Context *ctx = Make_Context(Current_Context);
    Value self;
    Set_Object(&self, ctx);
    if (prototype && prototype->type == TYPE_OBJECT) {
        Context *old = prototype->context;
        for (int32_t i = 0; i < old->count; i++) {
            Value copy;
            Copy_Deep(&copy, &old->values[i]);
            if (copy.type == TYPE_FUNCTION && !copy.func->is_native)
                copy.func = Clone_Function(copy.func, old, ctx);
            Context_Append_Sym(ctx, old->names[i], old->syms[i], &copy);
        }
        Set_Or_Add(ctx, "self", &self);
    } else {
        Context_Append(ctx, "self", &self);
    }
    if (spec && Is_Block_Type(spec->type)) {
        Value body = *spec;
        body.index = 0;
        Bind_Spec(&body, ctx);
        if (!with_mode) {
            Value none;
            Set_None(&none);
            Series *s = body.series;
            for (int32_t i = 0; i < s->length; i++) {
                Value *item = Cell_At(s, i);
                if (item->type == TYPE_SET_WORD && Find_Slot_Sym(ctx, item->sym) < 0)
                    Context_Append_Sym(ctx, Word_Name(item), item->sym, &none);
            }
        }
        Walk_Spec(&body, ctx, with_mode);
    }
    Set_Object(out, ctx);
}
