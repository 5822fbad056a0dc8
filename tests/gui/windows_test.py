#!/usr/bin/env python3
"""Windows and their controls: titles, client sizes and positions, the native controls a pane
becomes and what they write back into their faces, stale windows going when the screen-face is
shown, and the trace lines."""
import os
import time

from gui import (Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Screenshot,
                 Script, Settle, Type, Window_Geometry)

# --- controls, titles, sizes -------------------------------------------------------------------
code = r'''
ed: either value? 'ctx-text [ctx-text/edit] [none]
c: make face [style: 'box offset: 10x10 size: 100x100 color: 255.0.0]
f: make face [style: 'field feel: ed offset: 120x10 size: 150x24 text: "hello"]
a: make face [style: 'area feel: ed offset: 120x110 size: 150x60 text: "one"]
b: make face [style: 'button offset: 120x50 size: 80x24 text: "OK" color: 150.150.250
    action: [
        print ["button" mold f/text mold a/text k/data r1/data r2/data]
        fs: attempt [same? system/view/screen-face/focal-face a]
        fg: attempt [same? get 'focal-face a]
        print ["focal" fs fg]
    ]]
fb: make face [style: 'button offset: 210x50 size: 80x24 text: "Focus" action: [
    system/view/screen-face/focal-face: f
    show f
]]
k: make face [style: 'check offset: 120x80 size: 80x24 text: "chk" data: none state: true]
r1: make face [style: 'radio offset: 10x120 size: 80x20 text: "one" data: false state: false
    action: [print "radio one"]]
r2: make face [style: 'radio offset: 10x145 size: 80x20 text: "two" data: false state: false
    action: [print "radio two"]]
w: make face [offset: 50x70 text: "Win" size: 300x200 color: 230.230.230 pane: reduce [c f a b k r1 r2 fb]]
w2: make face [offset: 400x70 text: 42 size: 5x5 pane: none]
w3: make face [offset: 400x200 text: "" size: none pane: none]
append system/view/screen-face/pane reduce [w w2 w3]
show system/view/screen-face
print "shown"
wait []
print "done"
'''
s = Script(code, env={"T2_VIEW_DEBUG": ""})
Check("windows shown", s.wait_line("shown"), "shown")
win = Find_Window("^TOVRA - Win$")
small = Find_Window("^TOVRA - 42$")
plain = Find_Window("^TOVRA$")
Check_True("titles: TOVRA - text, formed text, plain TOVRA", win and small and plain)
if win and small and plain:
    Check("window at its offset with its client size", Window_Geometry(win), (50, 70, 300, 200))
    Check("a 5x5 window is 20x20", Window_Geometry(small)[2:], (20, 20))
    Check("no size: 400x300", Window_Geometry(plain)[2:], (400, 300))
    Settle()
    _, _, px = Screenshot(win)
    Check("canvas colour", px(50, 50), (255, 0, 0))
    Click(win, 160, 62)
    Check("button action sees the faces; data none and state true starts checked",
          s.wait_line(lambda l: l.startswith("button")), 'button "hello" "one" true false false')
    Click(win, 130, 90)          # the check box goes off
    Click(win, 20, 155)          # the second radio
    Click(win, 260, 22)          # into the field
    Key(win, "End")
    Type(win, "xy")
    Click(win, 200, 150)         # into the area
    Key(win, "ctrl+End")
    Type(win, " two")
    Settle(0.2)
    Click(win, 160, 62)
    lines = [l for l in s.lines() if l.startswith("button")]
    Check("typed text, check box and radio state reach the faces", lines[-1:],
          ['button "helloxy" "one two" false false true'])
    Check("the edit control last focused is the focal face, in screen-face and the global word",
          [l for l in s.lines() if l.startswith("focal")][-1:], ["focal true true"])
    Click(win, 20, 130)          # the first radio takes over from the second
    Click(win, 160, 62)
    lines = [l for l in s.lines() if l.startswith("button")]
    Check("the window's radios act as one group", lines[-1:], ['button "helloxy" "one two" false true false'])
    Check("only the clicked radio's action runs, not the one it takes over from",
          [l for l in s.lines() if l.startswith("radio")], ["radio two", "radio one"])
    Click(win, 250, 62)          # focal-face set to the field and the field shown
    Type(win, "!")
    Click(win, 160, 62)
    lines = [l for l in s.lines() if l.startswith("button")]
    Check("showing the focal face gives its control the keyboard", lines[-1:],
          ['button "helloxy!" "one two" false true false'])
    for w_id in (win, small, plain):
        Close_Window(w_id)
    Check("wait [] returns when the last window closes", s.wait_line("done"), "done")
    Check("script ends", s.wait_exit(), 0)
    err = s.errors().splitlines()
    Check_True("trace: Show_One_Window line",
               "[view] Show_One_Window text=Win size=300x200 hwnd=(nil)" in err, err[:3])
    Check_True("trace: a size that is no pair shows as 400x300",
               "[view] Show_One_Window text= size=400x300 hwnd=(nil)" in err, err[:5])
    Check_True("trace: stale windows are destroyed on close", "[view] destroy stale window" in err)
    Check_True("trace: showing a child face", "[show] child face" in err)
    Check_True("trace: the focal face's control given the focus",
               any(l.startswith("[show] entry=") and l.endswith("kind=2 focal-style=field match=1") for l in err) and
               any(l.startswith("[focus] hwnd=") for l in err), err)
s.kill()

# --- stale windows and reopening ---------------------------------------------------------------
code = r'''
; a chain of faces eleven deep below w1, and one face below a pane that is a single object
chain: copy []
inner: none
loop 11 [inner: make face [size: 10x10 pane: either inner [reduce [inner]] [copy []]] insert chain inner]
single: make face [size: 10x10]
holder: make face [size: 10x10 pane: single]
w1: make face [offset: 20x20 text: "one" size: 200x100 pane: reduce [first chain holder]]
w2: make face [offset: 300x20 text: "two" size: 200x100]
pane: system/view/screen-face/pane
append pane reduce [w1 w2]
show system/view/screen-face
has-parent?: func [f] [either all [in f 'parent-face object? get in f 'parent-face] [true] [false]]
print ["environment" mold get-env "GDK_GL"]
print ["parents" mold collect [foreach f chain [keep has-parent? f]] has-parent? single]
print "both" wait 1.5
remove find pane w2
show system/view/screen-face
print "first" wait 1.5
append pane w2
show system/view/screen-face
print "again" wait 1.5
unview/all
print length? pane
; busy, handling no events, until the test has looked for windows left behind
until [exists? %release]
'''
s = Script(code)
s.wait_line("both")
Check("the switch GTK is started with is not left in the environment",
      s.wait_line(lambda l: l.startswith("environment")), "environment none")
Check("parent-face is written nine levels down, not into a pane that is one object",
      s.wait_line(lambda l: l.startswith("parents")),
      "parents [true true true true true true true true true false false] false")
Check_True("two windows", Find_Window("^TOVRA - one$", timeout=2) and Find_Window("^TOVRA - two$", timeout=2))
s.wait_line("first")
Settle(0.3)
Check("showing the screen-face destroys the window no longer in its pane",
      (bool(Find_Window("^TOVRA - one$", timeout=1)), bool(Find_Window("^TOVRA - two$", timeout=0.5))),
      (True, False))
s.wait_line("again")
Check_True("showing it again reopens it", Find_Window("^TOVRA - two$", timeout=2))
Check("unview/all empties the pane and closes every window", s.wait_line("0", timeout=5), "0")
Check("no window left, though the script handles no more events", Find_Window("^TOVRA", timeout=0.5), None)
open(os.path.join(s.dir, "release"), "w").close()
Check("script ends", s.wait_exit(), 0)
s.kill()
Finish()
