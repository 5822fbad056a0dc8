// Fills the table of core/hooks.h at start-up: the services of View and the foreign-function
// room that lower rooms (load and save, make, to, free, paths, pick, mold) call through it.
#include "core/hooks.h"

#include "ffi/foreign.h"
#include "ffi/routine.h"
#include "ffi/struct.h"
#include "view/codec.h"
#include "view/render.h"

static bool Fill_Hooks() {
    Hooks.decode_image = Decode_Image;
    Hooks.write_png = Write_Png;
    Hooks.render_face_image = Render_Face_Image;
    Hooks.load_library = Load_Library;
    Hooks.free_library = Free_Library;
    Hooks.make_routine = Make_Routine;
    Hooks.call_routine = Call_Routine;
    Hooks.make_struct = Make_Struct;
    Hooks.struct_get_field = Struct_Get_Field;
    Hooks.struct_set_field = Struct_Set_Field;
    Hooks.struct_has_field = Struct_Has_Field;
    Hooks.struct_reflect = Struct_Reflect;
    Hooks.mold_struct = Mold_Struct;
    return true;
}

static const bool Hooks_Filled = Fill_Hooks();
