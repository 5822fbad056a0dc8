// Windows and controls on GTK 3, and the module-side entry points of the other window rooms.
#pragma once
#include "core/value.h"

// Dialogs (view/dialogs.cpp).
void Alert_Native(Value *out, Value *args, int count);
void Local_Request_File_Native(Value *out, Value *args, int count);
