// The table of services of higher rooms, holding stand-ins until host/hooks.cpp fills it.
#include "core/hooks.h"

#include "core/error.h"

[[noreturn]] static void Missing(const char *what) { Throw_Error("native-not-implemented", what); }

// Returning false makes callers treat the bytes as no known image format.
static bool No_Image(Value *, const uint8_t *, size_t) { return false; }
static bool No_Png(const char *, const Value *) { return false; }
// Sets none, the same result a failed drawing gives.
static void No_Render(Value *out, const Value *, int) { Set_None(out); }
static void No_Library(Value *, const char *) { Missing("library!"); }
static void No_Free(Value *) {}
static void No_Routine(Value *, const Value *, const Value *, const char *) { Missing("routine!"); }
static void No_Call(Value *, Function_Record *, Value *, int) { Missing("routine!"); }
static void No_Struct(Value *, const Value *, const Value *) { Missing("struct!"); }
static void No_Get(Value *, const Value *, const Value *) { Missing("struct!"); }
static void No_Set(const Value *, const Value *, const Value *) { Missing("struct!"); }
static bool No_Has(const Value *, const Value *) { return false; }
static void No_Reflect(Value *out, const Value *, int) { Set_None(out); }
static const char *No_Mold(const Value *) { return "make struct! [] none"; }

// Aggregate initialisation is positional, so this order must match the field order of Upper_Hooks;
// a swapped entry would still compile wherever two signatures agree.
Upper_Hooks Hooks = {No_Image, No_Png,   No_Render, No_Library, No_Free,    No_Routine, No_Call,
                     No_Struct, No_Get,  No_Set,    No_Has,     No_Reflect, No_Mold};
