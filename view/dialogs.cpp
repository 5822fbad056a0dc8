// The system dialogs on GTK 3: the file chooser behind local-request-file and the message box
// behind alert.
#include <gtk/gtk.h>

#include "view/window.h"

void Alert_Native(Value *out, Value *, int) { Set_None(out); }
void Local_Request_File_Native(Value *out, Value *, int) { Set_Logic(out, false); }
