#!/usr/bin/env python3
"""The layout dialect as scripts write it, on screen: colour words in a face's gradient and
draw block, a rotary stepping through its texts by clicks, a heading's text and background
colours; and the desktop's editor opening beside the desktop rather than over it."""
import os
import tempfile

from gui import Check, Check_True, Click, Close_Window, Finish, Find_Window, Screenshot, Script, Settle
from vid import Face_Center, Faces, Window_Dump

code = r'''
c: 0.0.255 p1: 10x10 p2: 30x30
view/title layout [
    origin 0x0 space 0x0 across
    box 40x40 effect [gradient 0x1 red blue]
    box 40x40 white effect [draw [pen c fill-pen c box p1 p2]]
    h1 "Hi" yellow maroon
    rotary "one" "two" "three" [print ["rotary" value]]
] "Words"
print "closed"
'''

s = Script(Window_Dump + code)
faces = Faces(s)
win = Find_Window("^TOVRA - Words$")
if win and faces:
    Settle(0.5)
    width, height, pixel = Screenshot(win)
    (_, gx, gy, _, _), (_, dx, dy, _, _) = faces["box"][0], faces["box"][1]
    top, bottom = pixel(gx + 20, gy + 1), pixel(gx + 20, gy + 38)
    Check_True("a gradient's colour words: red at the top, blue at the bottom",
               top[0] > 200 and top[2] < 60 and bottom[2] > 200 and bottom[0] < 60, repr((top, bottom)))
    Check("a draw block's words: the box in the colour c names, between p1 and p2",
          (pixel(dx + 20, dy + 20), pixel(dx + 5, dy + 5)), ((0, 0, 255), (255, 255, 255)))
    _, hx, hy, hw, hh = faces["h1"][0]
    Check("a heading's second colour is its background", pixel(hx + hw - 2, hy + hh - 2), (128, 0, 0))
    for want in ["two", "three", "one"]:
        Click(win, *Face_Center(faces, "rotary"))
        Check("a rotary click steps to " + want, s.wait_line("rotary " + want), "rotary " + want)
    Close_Window(win)
    Check("closing the window", s.wait_line("closed"), "closed")
else:
    Check("words window", bool(win and faces), True)
    print(s.errors())
s.kill()

# the desktop's Edit opens the editor beside the desktop
folder = tempfile.mkdtemp(prefix="tovra-desktop-")
with open(os.path.join(folder, "a.tv"), "w") as f:
    f.write('TOVRA [title: "A"]\nprint 1\n')
s = Script(Window_Dump + 'desktop/folder %%%s/\n' % folder, cwd=folder,
           env={"TOVRA_EXAMPLES": os.path.join(folder, "none")})
faces = Faces(s)
desk = Find_Window("^TOVRA - Desktop$")
if desk and faces:
    Settle(0.5)
    _, x, y, w, h = [f for f in faces["list-line"] if f[0]][0]
    Click(desk, x + w // 2, y + h // 2)
    Settle(0.2)
    Click(desk, *Face_Center(faces, "btn", text="Edit"))
    editor = Find_Window("^TOVRA - Editor")
    Check_True("Edit opens an editor window", editor)
    if editor:
        import subprocess
        def Place(win):
            out = subprocess.run(["xdotool", "getwindowgeometry", win], capture_output=True, text=True).stdout
            at = out.split("Position: ")[1].split(" ")[0].split(",")
            return int(at[0]), int(at[1])
        Settle(0.5)
        (ex, ey), (dx, dy) = Place(editor), Place(desk)
        Check_True("the editor is not over the desktop", ex >= dx + 200, repr(((ex, ey), (dx, dy))))
        Close_Window(editor)
    Close_Window(desk)
else:
    Check("desktop window", bool(desk and faces), True)
    print(s.errors())
s.kill()
Finish()
