#!/usr/bin/env python3
"""Pop-ups of the layout dialect answered with the mouse and keyboard: a choice's list of items,
request-text, request-color, request-date; and a long text-list scrolled with its scroller."""
from gui import (Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Script, Settle, Type,
                 Xdotool)
from vid import Face_Center, Faces, Window_Dump

code = r'''
items: copy [] repeat i 20 [append items join "item " i]
view/title layout [
    ch: choice "red" "green" "blue" [print ["chose" value]]
    t: text-list 150x84 data items [print ["picked" mold get-face t]]
    across
    btn "Text" [print ["text" mold request-text/default "abc"]]
    btn "Colour" [print ["colour" request-color/color 10.20.30]]
    btn "Date" [print ["date" request-date/date 1-Feb-2027]]
] "Popups"
print "closed"
'''
s = Script(Window_Dump + code)
faces = Faces(s)
win = Find_Window("^TOVRA - Popups$")
if win and faces:
    Settle(0.5)
    Click(win, *Face_Center(faces, "choice"))
    pop = Find_Window("^TOVRA - Choose$")
    Check_True("a choice opens its list", pop)
    if pop:
        Settle(0.4)
        Click(pop, 50, 22 + 11)       # the second item, each 22 high from the top
        Check("picking an item sets the choice and runs its action", s.wait_line("chose green"), "chose green")
    x, y, w, h = faces["scroller"][0][1:5]
    Xdotool("mousemove", "--window", win, x + 8, y + 4)
    Xdotool("mousedown", 1)
    for step in range(1, 11):
        Xdotool("mousemove", "--window", win, x + 8, y + 4 + step * h // 10)
        Settle(0.03)
    Xdotool("mouseup", 1)
    Settle(0.3)
    x, y, w, h = faces["text-list"][0][1:5]
    Click(win, x + 30, y + h - 10)
    Check("the scroller brings the last items into view", s.wait_line('picked ["item 20"]'), 'picked ["item 20"]')
    def Answer(button, title, keys, expected, what):
        """Opens a requester with its button, answers it with keys (a text in quotes is typed),
        checks the printed answer."""
        Click(win, *Face_Center(faces, "btn", text=button))
        req = Find_Window("^TOVRA - %s$" % title)
        if req:
            Settle(0.4)
            for k in keys:
                if k.startswith('"'):
                    Type(req, k.strip('"'))
                else:
                    Key(req, k)
        Check(what, s.wait_line(expected), expected)

    Answer("Text", "Text", ["ctrl+a", '"typed"', "Return"], 'text "typed"',
           "request-text: Enter in its field answers the typed text")
    Answer("Colour", "Colour", ["Return"], "colour 10.20.30", "request-color: OK answers the colour it started with")
    Answer("Date", "Date", ["Escape"], "date none", "request-date: Escape cancels")
    Close_Window(win)
    Check("closed", s.wait_line("closed"), "closed")
else:
    Check("window", bool(win and faces), True)
    print(s.errors())
s.kill()
Finish()
