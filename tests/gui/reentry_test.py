#!/usr/bin/env python3
"""Handlers that rebuild their own window, take their own control away, wait inside themselves
or close the window they run for: the process carries on and the later events still arrive.
(The sanitizer build runs this too, where a control freed under a running handler would show.)"""
from gui import Check, Click, Close_Window, Finish, Find_Window, Key, Script, Settle

code = r'''
ticks: 0
c: make face [style: 'box offset: 10x10 size: 100x100 color: 255.0.0 feel: make feel [engage: func [f a e] [
    if a = 'down [
        print "down"
        remove find w/pane f
        show w
        wait 0.2
        append w/pane f
        show w
        print "rebuilt"
    ]
]]]
b: make face [style: 'button offset: 120x10 size: 80x24 text: "Again" action: [
    show w
    wait 0.1
    show w
    print "button rebuilt"
]]
t: make face [style: 'box offset: 0x150 size: 10x10 rate: 50 feel: make feel [engage: func [f a e] [
    if a = 'time [ticks: ticks + 1 if ticks = 3 [show w wait 0.05 print "timer rebuilt"]]
]]]
w: make face [offset: 20x20 text: "Reentry" size: 300x200 pane: reduce [c b t]
    feel: make feel [detect: func [f e] [
        if all [e/type = 'key e/key = 'f9] [
            remove find system/view/screen-face/pane w
            show system/view/screen-face
            wait 0.1
            print "closed from a key"
        ]
        e
    ]]
]
append system/view/screen-face/pane w
show system/view/screen-face
print "shown"
wait []
print "first wait over"
append system/view/screen-face/pane w
show system/view/screen-face
print "shown again"
wait []
print "end"
'''
s = Script(code)
s.wait_line("shown")
win = Find_Window("^TOVRA - Reentry$")
if win:
    Check("a timer handler rebuilding its window", s.wait_line("timer rebuilt", timeout=5), "timer rebuilt")
    Click(win, 50, 50)
    Check("a canvas taken away and rebuilt while its handler waits", s.wait_line("rebuilt", timeout=5), "rebuilt")
    Click(win, 150, 20)
    Check("a button rebuilt under its own action", s.wait_line("button rebuilt", timeout=5), "button rebuilt")
    Click(win, 150, 20)
    Settle(0.5)
    Check("the new button still works", len([l for l in s.lines() if l == "button rebuilt"]), 2)
    Key(win, "F9")
    Check("a window closed by its own key handler", s.wait_line("closed from a key", timeout=5),
          "closed from a key")
    Check("the wait ends with the window", s.wait_line("first wait over", timeout=5), "first wait over")
    s.wait_line("shown again")
    win = Find_Window("^TOVRA - Reentry$")
    Click(win, 50, 50)
    Check("the window reopened takes events", s.wait_line(lambda l: l == "rebuilt" and
                                                         s.lines().count("rebuilt") == 2, timeout=5), "rebuilt")
    Close_Window(win)
    Check("end", s.wait_line("end", timeout=5), "end")
    Check("script ends", s.wait_exit(), 0)
    Check("nothing on standard error", s.errors(), "")
else:
    Check("window found", win, "a window")
s.kill()

# A throw from a handler goes through GTK to the catch around the wait that ran it.
code = r'''
t: make face [style: 'box size: 10x10 rate: 20 feel: make feel [engage: func [f a e] [if a = 'time [throw 42]]]]
w: make face [offset: 20x20 text: "Throw" size: 100x100 pane: reduce [t]]
append system/view/screen-face/pane w
show system/view/screen-face
print ["caught" catch [wait []]]
print ["caught" catch [wait 5]]
unview/all
print "end"
'''
s = Script(code)
Check("a throw from a timer handler reaches the catch around wait", s.wait_line("end", timeout=10) and s.lines(),
      ["caught 42", "caught 42", "end"])
Check("script ends", s.wait_exit(), 0)
s.kill()
Finish()
