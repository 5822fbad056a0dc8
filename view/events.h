// Events: event objects handed to a face's feel and action, the calls of the feel's functions,
// keycode faces and rates; and the wiring of the GTK handlers (view/signals.cpp) that make them.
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
// Runs an action (a function! or native! given the face and none, or a block!) under a trap.
void Run_Action(const Value *face, const Value *action);
// Calls the face's feel/redraw with the action show, before the face is painted; nothing when
// it has none, or inside another redraw.
void Call_Redraw(const Value *face);
// The first face in the tree whose keycode matches key, or null.
const Value *Find_Key_Face(const Value *face, const Value *key, int depth);
int Face_Rate(const Value *face);
int Tree_Rate(const Value *face, int depth);
void Dispatch_Time(const Value *face, int depth);

// Signal wiring done when windows and controls are made.
void Connect_Window_Events(Window_Entry *entry);
void Connect_Canvas_Events(Control_Entry *c);
void Connect_Control_Events(Control_Entry *c);
// Set while the window's detect handles a Tab key: a field the focus moves to then has its
// text selected, as Tab does in any GTK window.
extern bool Tab_Pressed;
// Forgets the canvas whose pointer leave is awaited, when it is this one.
void Forget_Tracked_Canvas(Control_Entry *c);
