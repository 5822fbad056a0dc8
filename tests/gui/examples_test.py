#!/usr/bin/env python3
"""The GUI examples driven as a person would: each runs from a fresh temporary folder and home,
gets synthetic clicks and typing, and is checked by what it prints, the files it writes and
its pixels on screen."""
import os
import shutil
import tempfile
import time

from gui import (Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Screenshot, Script,
                 Settle, Type, Xdotool)
from vid import Face_Center, Faces, Window_Dump

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "gui")


def Run_Example(name, title, prepare=None):
    folder = tempfile.mkdtemp(prefix="tovra-example-")
    if prepare:
        prepare(folder)
    s = Script(Window_Dump + "do %" + os.path.join(EXAMPLES, name) + "\nprint \"closed\"\n", cwd=folder)
    faces = Faces(s)
    win = Find_Window("^TOVRA - %s$" % title)
    Settle(0.5)
    return s, faces, win, folder


def End(s, win, folder):
    if win:
        Close_Window(win)
        Check("%s: closing the window ends the script" % s.path, s.wait_line("closed"), "closed")
    s.kill()
    shutil.rmtree(folder, ignore_errors=True)


# --- calculator: 7 + 8 = 15, then 9 / 2 = 4.5 ---
s, faces, win, folder = Run_Example("calculator.tv", "Calculator")
if win and faces:
    for keys, shown in [(["7", "+", "8", "="], "15"), (["9", "/", "2", "="], "4.5"),
                        (["Clear", ".", "5", "*", "6", "="], "3")]:
        for key in keys:
            Click(win, *Face_Center(faces, "btn", text=key))
            Settle(0.1)
        Check("calculator: %s" % " ".join(keys), s.wait_line("display " + shown), "display " + shown)
    for key in ["4", "*", "4"]:
        Click(win, *Face_Center(faces, "btn", text=key))
    Key(win, "Return")
    Check("calculator: Enter is =", s.wait_line("display 16"), "display 16")
else:
    Check("calculator window", bool(win and faces), True)
End(s, win, folder)

# --- to-do list: add by Enter and by the button, remove the picked one; kept in todo.txt ---
s, faces, win, folder = Run_Example("todo.tv", "To-do")
if win and faces:
    Click(win, *Face_Center(faces, "field"))
    Type(win, "milk")
    Key(win, "Return")
    Check("to-do: Enter adds", s.wait_line('items ["milk"]'), 'items ["milk"]')
    Type(win, "bread")
    Click(win, *Face_Center(faces, "btn", text="Add"))
    Check("to-do: the button adds", s.wait_line('items ["milk" "bread"]'), 'items ["milk" "bread"]')
    with open(os.path.join(s.dir, ".tovra", "todo.txt")) as f:
        Check("to-do: the file holds the items", f.read().split(), ["milk", "bread"])
    x, y, w, h = faces["text-list"][0][1:5]
    Click(win, x + 30, y + 1 + 8)
    Check("to-do: a click picks", s.wait_line('picked "milk"'), 'picked "milk"')
    Click(win, *Face_Center(faces, "btn", text="Done"))
    Check("to-do: Done removes the picked item", s.wait_line('items ["bread"]'), 'items ["bread"]')
else:
    Check("to-do window", bool(win and faces), True)
End(s, win, folder)

# --- clock: the timer moves the time on, the dial is drawn ---
s, faces, win, folder = Run_Example("clock.tv", "Clock")
if win and faces:
    first = s.wait_line(lambda l: l.startswith("time"), timeout=5)
    time.sleep(1.5)
    ticks = [l for l in s.lines() if l.startswith("time")]
    Check_True("clock: the rate timer ticks every second", len(ticks) >= 2 and ticks[-1] != ticks[0], ticks)
    x, y, w, h = faces["box"][0][1:5]
    width, height, pixel = Screenshot(win)
    Check("clock: the dial's centre is drawn over the face", pixel(x + 100, y + 100) != (220, 222, 226), True)
else:
    Check("clock window", bool(win and faces), True)
End(s, win, folder)

# --- paint: a drag draws a line into the picture; Save writes a PNG of it ---
s, faces, win, folder = Run_Example("paint.tv", "Paint")
if win and faces:
    paper = [f for f in faces["box"] if f[3] == 400][0]
    x, y = paper[1], paper[2]
    Click(win, *Face_Center(faces, "box", 1))   # the red of the palette
    Check("paint: a palette click picks the colour", s.wait_line("color 200.40.40"), "color 200.40.40")
    Xdotool("mousemove", "--window", win, x + 50, y + 100)
    Xdotool("mousedown", 1)
    for step in range(1, 11):
        Xdotool("mousemove", "--window", win, x + 50 + step * 20, y + 100)
        Settle(0.03)
    Xdotool("mouseup", 1)
    Check_True("paint: the stroke ends", s.wait_line(lambda l: l.startswith("stroke")))
    Settle(0.3)
    width, height, pixel = Screenshot(win)
    Check("paint: the line is on screen in red", pixel(x + 150, y + 100), (200, 40, 40))
    Check("paint: away from the line the paper is white", pixel(x + 150, y + 150), (255, 255, 255))
    Click(win, *Face_Center(faces, "btn", text="Save"))
    saved = os.path.join(s.dir, ".tovra", "painting.png")
    Check("paint: save", s.wait_line("saved " + saved), "saved " + saved)
    Check("paint: nothing is written beside the script or in the folder it ran in",
          [f for f in os.listdir(folder)] + [f for f in os.listdir(EXAMPLES) if f.endswith(".png")], [])
    check = Script('img: load %%%s print [img/size pick img 100 * 400 + 151 pick img 150 * 400 + 151]' % saved,
                   cwd=folder)
    Check("paint: the PNG holds the picture", check.wait_line(lambda l: l.startswith("400x300")),
          "400x300 200.40.40.0 255.255.255.0")
    check.kill()
else:
    Check("paint window", bool(win and faces), True)
End(s, win, folder)


# --- image viewer: the pictures of the folder, fitted; Next goes to the second ---
def Two_Pictures(folder):
    code = ('save %a.png draw make image! reduce [40x20 255.0.0] [] '
            'save %b.png draw make image! reduce [10x30 0.0.255] [] print "made"')
    maker = Script(code, cwd=folder)
    maker.wait_line("made")
    maker.wait_exit()


s, faces, win, folder = Run_Example("viewer.tv", "Image viewer", Two_Pictures)
if win and faces:
    Check("viewer: the first picture", s.wait_line("showing a.png 40x20"), "showing a.png 40x20")
    x, y, w, h = faces["image"][0][1:5]
    Settle(0.3)
    width, height, pixel = Screenshot(win)
    Check("viewer: fitted to the whole face", (pixel(x + 5, y + 5), pixel(x + w - 5, y + h - 5)),
          ((255, 0, 0), (255, 0, 0)))
    Click(win, *Face_Center(faces, "btn", text="Next >"))
    Check("viewer: Next", s.wait_line("showing b.png 10x30"), "showing b.png 10x30")
else:
    Check("viewer window", bool(win and faces), True)
End(s, win, folder)


# --- text editor: the file's text in the area; typing and Save write it back ---
def Notes(folder):
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("first line\n")


s, faces, win, folder = Run_Example("text-editor.tv", "Text editor", Notes)
if win and faces:
    Click(win, *Face_Center(faces, "area"))
    Key(win, "ctrl+End")
    Type(win, "more")
    Click(win, *Face_Center(faces, "btn", text="Save"))
    Check_True("editor: saved", s.wait_line(lambda l: l.startswith("saved notes.txt")), s.lines()[-3:])
    with open(os.path.join(folder, "notes.txt")) as f:
        Check("editor: the file holds the typed text", f.read(), "first line\nmore")
else:
    Check("text editor window", bool(win and faces), True)
End(s, win, folder)
Finish()
