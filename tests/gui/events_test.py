#!/usr/bin/env python3
"""Events reaching a face's feel: pointer events on canvases with face-relative offsets and
modifiers, leave tracking, the fallback to the action, timer ticks, resizing, and closing a
window that detect may refuse."""
import subprocess
import time

from gui import (Check, Check_True, Click, Close_Window, Finish, Find_Window, Move, Script, Settle,
                 Window_Geometry, Xdotool)

code = r'''
log: func [f a e /local in-w] [
    in-w: same? e/window w
    print rejoin ["engage " a " " e/offset " " e/shift " " e/control " " e/alt " " f/text " " in-w]
]
c: make face [style: 'box offset: 20x30 size: 100x100 color: 255.0.0 text: "c" feel: make feel [engage: :log]]
c2: make face [style: 'box offset: 150x30 size: 50x50 text: "c2" action: [print "c2 action"]]
c3: make face [style: 'box offset: 150x100 size: 50x50 text: "c3" action: func [f v] [print ["c3 action" f/text]]
    feel: make feel [engage: func [f a e] [if a = 'up [1 / 0]]]]
ticks: 0
t: make face [style: 'box offset: 0x0 size: 10x10 rate: 0:0:0.1 feel: make feel [engage: func [f a e] [
    if a = 'time [ticks: ticks + 1]]]]
closes: 0
w: make face [offset: 40x40 text: "Events" size: 300x200 options: [resize] pane: reduce [c c2 c3 t]
    feel: make feel [detect: func [f e] [
        if e/type = 'resize [is-w: same? e/face w print ["resize" e/offset f/size is-w]]
        if e/type = 'close [closes: closes + 1 print ["close" closes] if closes = 1 [return none]]
        e
    ]]
]
append system/view/screen-face/pane w
show system/view/screen-face
print "shown"
wait 2
print ["ticks" ticks]
wait []
print ["closed" length? system/view/screen-face/pane]
'''
s = Script(code)
s.wait_line("shown")
win = Find_Window("^TOVRA - Events$")


def New_Lines(count):
    """The lines printed after the first count lines (the tick count line aside)."""
    return [l for l in s.lines()[count:] if not l.startswith("ticks")]


if win:
    Settle(0.3)
    n = len(s.lines())
    Move(win, 50, 60)
    Settle(0.2)
    Check("over: offset relative to the canvas face", New_Lines(n)[:1], ["engage over 30x30 false false false c true"])
    n = len(s.lines())
    Xdotool("keydown", "shift")
    Xdotool("click", 1)
    Xdotool("keyup", "shift")
    Settle(0.2)
    Check("down and up with shift", [l for l in New_Lines(n) if "over" not in l],
          ["engage down 30x30 true false false c true", "engage up 30x30 true false false c true"])
    Settle(0.6)  # longer than a double click takes
    n = len(s.lines())
    Xdotool("click", "--repeat", 2, "--delay", 60, 1)
    Settle(0.3)
    Check("a double click: the second press makes no event, its release does",
          [l.split()[1] for l in New_Lines(n) if "over" not in l], ["down", "up", "up"])
    n = len(s.lines())
    Move(win, 250, 180)
    Settle(0.2)
    Move(win, 60, 70)
    Settle(0.2)
    Move(win, 250, 180)
    Settle(0.2)
    Check("leaving, coming back and leaving again: two away events",
          len([l for l in New_Lines(n) if l.startswith("engage away")]), 2)
    n = len(s.lines())
    Click(win, 160, 40)
    Settle(0.2)
    Check("up without engage: the action block runs", New_Lines(n), ["c2 action"])
    n = len(s.lines())
    Click(win, 160, 110)
    Settle(0.2)
    Check("engage failing on up: the action function runs", New_Lines(n), ["c3 action c3"])
    Check_True("the failing engage is reported", "** View event error: divide-by-zero" in s.errors(), s.errors())
    line = s.wait_line(lambda l: l.startswith("ticks"), timeout=5)
    ticks = int(line.split()[1]) if line else 0
    Check_True("a rate of 0:0:0.1 ticks about ten times a second", 12 <= ticks <= 22, ticks)
    n = len(s.lines())
    Xdotool("windowsize", win, 350, 250)
    line = s.wait_line(lambda l: l.startswith("resize"), timeout=5)
    Check("resize: the new size as offset and in the face", line, "resize 350x250 350x250 true")
    Close_Window(win)
    Check("close reaches detect", s.wait_line("close 1"), "close 1")
    Settle(0.3)
    Check_True("a refused close keeps the window", Find_Window("^TOVRA - Events$", timeout=1))
    Close_Window(win)
    Check("the second close is let through", s.wait_line("close 2"), "close 2")
    Check("the closed window's face leaves the screen-face's pane", s.wait_line(lambda l: l.startswith("closed")),
          "closed 0")
    Check("script ends", s.wait_exit(), 0)
else:
    Check("window found", win, "a window")
s.kill()
Finish()
