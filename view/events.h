// Events on GTK 3: turning input on windows and canvases into event objects handed to a face's
// feel and action, the per-window timer, and the pumps behind wait and do-events.
#pragma once
#include "view/window.h"

// A fresh event object with the fields type, time, offset, key, face, window, value, shift,
// control, alt and double-click, in that order.
void Make_Event(Value *out, const char *type, int x, int y, const Value *key, const Value *face,
                const Value *window, bool shift, bool control, bool alt);
// Calls a function! or native! under a trap; false when it raised an error or is no function.
bool Call_Feel(Value *result, const Value *function, Value *args, int count);
// True when the window's detect refused the event (error or a result that is no object!).
bool Call_Detect(Window_Entry *entry, const Value *event);
// True when the face's engage was called without error.
bool Call_Engage(const Value *face, const char *action, const Value *event);
void Call_Face_Action(const Value *face);
// The first face in the tree whose keycode matches key, or null.
const Value *Find_Key_Face(const Value *face, const Value *key, int depth);
int Face_Rate(const Value *face);
int Tree_Rate(const Value *face, int depth);
void Dispatch_Time(const Value *face, int depth);
void Pump_Messages();
void Wait_Events(int64_t ms);
void Do_Events_Native(Value *out, Value *args, int count);

// Signal wiring done when windows and controls are made.
void Connect_Window_Events(Window_Entry *entry);
void Connect_Canvas_Events(Control_Entry *c);
void Connect_Control_Events(Control_Entry *c);
// Starts, changes or stops the window's timer (ms 0 stops it).
void Set_Window_Timer(Window_Entry *entry, int ms);
// Forgets the canvas whose pointer leave is awaited, when it is this one.
void Forget_Tracked_Canvas(Control_Entry *c);
// A language error, throw or interrupt caught inside a GTK handler is kept here and raised
// again once GTK has returned to the pump.
void Raise_Pending();
