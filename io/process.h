// Starting other programs: a child is started from an argument list with no shell in
// between, so no character of a file name or URL can start another command.
#pragma once

// Starts argv[0] (a path) with the argument list argv (null-terminated) and does not wait
// for it: the child is handed to init at once. False when it could not be executed.
bool Start_Detached(const char *const *argv);
// Opens a document or URL with the desktop's opener (xdg-open) when one is on the PATH.
bool Open_With_System(const char *target);
