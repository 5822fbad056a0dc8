// The native controls of a window (view/controls.cpp), for the window room that shows faces.
#pragma once
#include "view/window.h"

// The kind of control a face becomes, from its kind facet or else its style.
int Control_Kind_Of(const Value *face);
// The client size controls are cut to when built.
void Client_Size(Window_Entry *entry, int *w, int *h);
// Brings a control up to date with its face: place, size, font, text and state.
void Refresh_Control(Control_Entry *c, int client_w, int client_h);
