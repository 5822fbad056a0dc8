// The keyboard table: what key value (a char! or a word!) a GDK key press makes, and what Ctrl
// does to it. One table of rows holds the keys that have names or control codes; printable
// characters take their own code.
#pragma once
#include <gtk/gtk.h>

#include "core/value.h"

// The key value of a key press, false for keys that make no event (modifiers alone, Ctrl with
// a key that has no control meaning, characters beyond Latin-1).
bool Key_Value(guint keyval, bool ctrl, Value *key);
// Whether the key value is a character that types itself (a space or above, no control code).
bool Is_Typed_Char(const Value *key);
