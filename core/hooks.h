// The services of higher rooms that lower rooms call: images for load and save (view), the
// foreign-function room's libraries, routines and structs (for load, make, free, paths, pick
// and mold), and faces drawn into images (to image!). A lower room reaches up only through
// this table; host/hooks.cpp fills it at start-up with the routines the higher rooms declare.
// Until then each entry is a stand-in that gives nothing or raises "native-not-implemented".
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/value.h"

struct Function_Record;

struct Upper_Hooks {
    // view: an image! from PNG, BMP, GIF or JPEG bytes (false when they are none of these);
    // the PNG writer (false when the image cannot be encoded; a file it cannot write raises).
    bool (*decode_image)(Value *out, const uint8_t *bytes, size_t len);
    bool (*write_png)(const char *path, const Value *image);
    // view: to image! of a face draws the face tree into a new image! (none on failure).
    void (*render_face_image)(Value *out, const Value *face, int depth);
    // ffi: load/library, free of a library!, make routine!, a routine's call, make struct!.
    void (*load_library)(Value *out, const char *path);
    void (*free_library)(Value *library);
    void (*make_routine)(Value *out, const Value *spec, const Value *library, const char *name);
    void (*call_routine)(Value *out, Function_Record *f, Value *args, int count);
    void (*make_struct)(Value *out, const Value *spec, const Value *data);
    // ffi: a struct!'s fields through paths, first/second/third of it, and its molded text.
    void (*struct_get_field)(Value *out, const Value *structure, const Value *name);
    void (*struct_set_field)(const Value *structure, const Value *name, const Value *value);
    bool (*struct_has_field)(const Value *structure, const Value *name);
    void (*struct_reflect)(Value *out, const Value *structure, int k);
    const char *(*mold_struct)(const Value *structure);
};

extern Upper_Hooks Hooks;
