// A small shared library for the foreign-function tests: functions over each C type the
// routine! and struct! datatypes pass, struct pointers in and out, and a function that
// writes into a buffer its caller owns.
#include <cmath>
#include <cstring>
#include <cstddef>

#include <sys/mman.h>

#include "fixture.h"

extern "C" {

// Sums wrap around as the machine adds, without the undefined overflow of signed C sums.
int add_ints(int a, int b) { return (int)((unsigned)a + (unsigned)b); }
long add_longs(long a, long b) { return (long)((unsigned long)a + (unsigned long)b); }
double scale(double x, double k) { return x * k; }
float half(float x) { return x / 2.0f; }
double mixed(int a, double b, char c, float d, long e) { return a + b + c + d + (double)e; }
char next_char(char c) { return (char)(c + 1); }
int negate(int b) { return !b; }
int is_null(const void *p) { return p == nullptr; }
const char *greeting() { return "hello from C"; }
const char *no_text() { return nullptr; }
int count_char(const char *s, char c) {
    int n = 0;
    for (; *s; s++) n += *s == c;
    return n;
}
// Writes the text upper-cased into the caller's buffer and gives its length.
int upcase_into(char *buf, const char *text) {
    int i = 0;
    for (; text[i]; i++) buf[i] = (text[i] >= 'a' && text[i] <= 'z') ? (char)(text[i] - 32) : text[i];
    buf[i] = 0;
    return i;
}
void no_result(int) {}

int point_sum(const Fixture_Point *p) { return p ? p->x + p->y : -1; }
void point_move(Fixture_Point *p, int dx, int dy) {
    p->x += dx;
    p->y += dy;
}
// A pointer into static storage, as C libraries hand out.
Fixture_Point *point_of(int x, int y) {
    static Fixture_Point p;
    p.x = x;
    p.y = y;
    return &p;
}
Fixture_Point *no_point() { return nullptr; }

// The record's fields read at their C offsets, folded into one checkable number.
double record_total(const Fixture_Record *r) {
    return r->tag + r->value + r->count + (r->name ? (double)strlen(r->name) : 0) + (double)r->big + r->ratio +
           r->flag;
}
const char *record_name(const Fixture_Record *r) { return r->name; }
void record_fill(Fixture_Record *r) {
    r->tag = 'T';
    r->value = 2.5;
    r->count = -7;
    r->big = 1L << 40;
    r->ratio = 0.25f;
    r->flag = 'F';
}

int chain_sum(const Fixture_Node *n) {
    int total = 0;
    for (int steps = 0; n && steps < 100; n = n->next, steps++) total += n->id;
    return total;
}

// The outer struct's fields at their C offsets, each times a different power of ten.
long outer_check(const Fixture_Outer *o) {
    return o->lead + 10L * o->inner.x + 100L * o->inner.y + 1000L * o->tail + 10000L * o->pair[0] +
           100000L * o->pair[1] + 1000000L * (o->where != nullptr) + 10000000L * o->logic;
}

// Layout facts of the structs, for scripts that check sizes beside the unit tests.
long size_of(int which) {
    switch (which) {
    case 0: return sizeof(Fixture_Point);
    case 1: return sizeof(Fixture_Record);
    case 2: return sizeof(Fixture_Node);
    case 3: return sizeof(Fixture_Outer);
    default: return -1;
    }
}

// --- callbacks ---------------------------------------------------------------------------

int apply_op(Fixture_Int_Op op, int a, int b) { return op(a, b); }
void each_int(void (*f)(int), int n) {
    for (int i = 0; i < n; i++) f(i);
}
// Folds 0..n-1 through op, so the callback runs n times.
long fold_op(Fixture_Int_Op op, int n) {
    long acc = 0;
    for (int i = 0; i < n; i++) acc = op((int)acc, i);
    return acc;
}
double apply_double(double (*f)(double, float), double x) { return f(x, 0.5f); }
int apply_text(int (*f)(const char *, char), const char *text) { return f(text, '!'); }
// The length of the text the callback gives for n, or -1 for none.
int length_from(const char *(*f)(int), int n) {
    const char *t = f(n);
    return t ? (int)strlen(t) : -1;
}
double apply_sixteen(double (*f)(Fixture_Sixteen, int), double x, double y) {
    Fixture_Sixteen s = {x, y};
    return f(s, 3);
}
double sum_from(Fixture_Sixteen (*f)(int), int n) {
    Fixture_Sixteen s = f(n);
    return s.x + s.y;
}
long apply_unsigned(unsigned long (*f)(unsigned char, unsigned short, unsigned int, unsigned long)) {
    return (long)f(255, 65535, 4294967295u, 18446744073709551615ul);
}
// Hands the callback a point in a page of its own, unmapped once the callback returns.
int with_mapped_point(int (*f)(Fixture_Point *)) {
    void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return -1;
    Fixture_Point *p = static_cast<Fixture_Point *>(page);
    p->x = 4;
    p->y = 2;
    int r = f(p);
    munmap(page, 4096);
    return r;
}
// A callback kept after the call that handed it over, called by later calls.
static Fixture_Int_Op kept_op;
void keep_op(Fixture_Int_Op op) { kept_op = op; }
int call_kept(int a, int b) { return kept_op ? kept_op(a, b) : -1; }

// --- structs by value ----------------------------------------------------------------------

Fixture_Three three_next(Fixture_Three t) { return {(char)(t.a + 1), (char)(t.b + 1), (char)(t.c + 1)}; }
Fixture_Twelve twelve_scale(Fixture_Twelve t, int k) { return {t.a * k, t.b * (float)k, t.c * k}; }
Fixture_Sixteen sixteen_swap(Fixture_Sixteen s) { return {s.y, s.x}; }
Fixture_Twenty_Four twenty_four_make(long a, double b, char c) { return {a, b, c}; }
double twenty_four_sum(Fixture_Twenty_Four t, Fixture_Three three) { return (double)t.a + t.b + t.c + three.a; }
Fixture_Floats floats_add(Fixture_Floats a, Fixture_Floats b) { return {a.x + b.x, a.y + b.y}; }
Fixture_Point point_value(int x, int y) { return {x, y}; }
int point_value_sum(Fixture_Point p) { return p.x * 10 + p.y; }

// --- unsigned types, pointers and memory -----------------------------------------------------

unsigned char u8_next(unsigned char n) { return (unsigned char)(n + 1); }
unsigned short u16_next(unsigned short n) { return (unsigned short)(n + 1); }
unsigned int u32_next(unsigned int n) { return n + 1; }
unsigned long u64_next(unsigned long n) { return n + 1; }
int *int_buffer() {
    static int buf[4] = {10, 20, 30, 40};
    return buf;
}
const char *read_only_text() { return "fixed"; }
void name_fill(Fixture_Named *r) {
    static char name[] = "from C";
    r->name = name;
    r->where = r;
}
void name_clear(Fixture_Named *r) { r->name = nullptr; }

}
