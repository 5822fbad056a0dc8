// The screen's size at start-up, asked of the X server in one round trip over its local
// socket, so that a script knows it before any window (and GTK) is opened.
#pragma once

// Fills width and height from the X display named by DISPLAY; false when there is none or it
// cannot be asked this way (a display on another host, a refused connection).
bool Ask_X_Screen_Size(int *width, int *height);
