#!/usr/bin/env python3
"""The layout dialect driven by synthetic input: a field's Enter runs its action, Tab moves to
the next field, a button's action sees the typed texts, a check box and a radio group keep
their state, a slider follows a drag, a text-list picks the clicked row, a requester is
answered by a click, and closing the window ends the script."""
import os

from gui import (Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Screenshot, Script,
                 Settle, Type, Xdotool)
from vid import Face_Center, Faces, Window_Dump

code = r'''
view/title layout [
    f1: field [print ["enter" f1/text]]
    f2: field
    button "Go" [print ["button" f1/text f2/text]]
    c: check [print ["check" get-face c]]
    across
    r1: radio of 'g [print ["radio" get-face r1 get-face r2 get-face r3]]
    r2: radio of 'g [print ["radio" get-face r1 get-face r2 get-face r3]]
    r3: radio of 'h data true
    return
    s: slider 200x16 [print ["slider" get-face s]]
    return
    t: text-list 200x100 data ["alpha" "beta" "gamma"] [print ["picked" mold get-face t]]
    return
    btn "Ask" [print ["answer" request "Sure?"]]
] "VID"
print "closed"
'''
s = Script(Window_Dump + code)
faces = Faces(s)
win = Find_Window("^TOVRA - VID$")
if win and faces:
    Settle(0.5)
    Click(win, *Face_Center(faces, "field", 0))
    Type(win, "hello")
    Key(win, "Return")
    Check("Enter in a field runs its action", s.wait_line("enter hello"), "enter hello")
    Key(win, "Tab")
    Type(win, "world")
    Click(win, *Face_Center(faces, "button", 0))
    Check("Tab moves to the next field; the button sees both texts",
          s.wait_line("button hello world"), "button hello world")
    Click(win, *Face_Center(faces, "check", 0))
    Check("a click checks the check box", s.wait_line("check true"), "check true")
    Click(win, *Face_Center(faces, "radio-dot", 0))
    Check("first radio", s.wait_line("radio true false true"), "radio true false true")
    Click(win, *Face_Center(faces, "radio-dot", 1))
    Check("second radio unchecks the first, not the other group",
          s.wait_line("radio false true true"), "radio false true true")
    x, y, w, h = faces["slider"][0][1:5]
    Xdotool("mousemove", "--window", win, x + 4, y + h // 2)
    Xdotool("mousedown", 1)
    for step in range(1, 11):
        Xdotool("mousemove", "--window", win, x + 4 + step * (w - 4) // 10, y + h // 2)
        Settle(0.03)
    Xdotool("mouseup", 1)
    Settle(0.3)
    last = [l for l in s.lines() if l.startswith("slider")]
    Check_True("dragging the knob to the end moves the slider to 1.0", last and last[-1] == "slider 1.0", last[-3:])
    x, y, w, h = faces["text-list"][0][1:5]
    Click(win, x + 30, y + 1 + 16 + 8)
    Check("a click on the second row picks it", s.wait_line('picked ["beta"]'), 'picked ["beta"]')
    Settle(0.3)
    width, height, pixel = Screenshot(win)
    Check("the picked row is painted in the highlight colour", pixel(x + 150, y + 1 + 16 + 3), (72, 110, 190))
    Check("the row above is not", pixel(x + 150, y + 1 + 3), (255, 255, 255))
    Click(win, *Face_Center(faces, "btn", 0))
    question = Find_Window("^TOVRA - Question$")
    Check_True("the requester opens", question)
    if question:
        Settle(0.5)
        Click(question, 92, 64)
        Check("the requester's Yes answers true", s.wait_line("answer true"), "answer true")
    Close_Window(win)
    Check("closing the window ends the script", s.wait_line("closed"), "closed")
    Check("exit", s.wait_exit(), 0)
else:
    Check("window and faces found", bool(win and faces), True)
    print(s.errors())
s.kill()

# the newcomer's first window, as written in the issue: one line, a working window
s = Script(Window_Dump + 'view layout [h2 "Hello" f: field button "Greet" [alert join "Hello, " f/text]]\n'
           'print ["closed" f/text]\n')
faces = Faces(s)
win = Find_Window("^TOVRA$")
if win and faces:
    Settle(0.5)
    Click(win, *Face_Center(faces, "field"))
    Type(win, "Ann")
    Click(win, *Face_Center(faces, "button"))
    box = Find_Window("^TOVRA/View$")
    Check_True("Greet opens the message box", box)
    if box:
        Settle(0.3)
        Key(box, "Return")
        Settle(0.3)
    Close_Window(win)
    Check("the field's text reached the action's face", s.wait_line("closed Ann"), "closed Ann")
else:
    Check("newcomer window", bool(win and faces), True)
s.kill()
Finish()
