#!/usr/bin/env python3
"""The desktop lists the scripts of a folder with their titles and launches the picked one in a
new process; the editor saves what is typed and asks before changes are lost."""
import os
import shutil
import tempfile

from gui import (Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Script, Settle, Type)
from vid import Face_Center, Faces, Window_Dump

folder = tempfile.mkdtemp(prefix="tovra-desktop-")
os.mkdir(os.path.join(folder, "scripts"))
marker = os.path.join(folder, "launched.txt")
with open(os.path.join(folder, "scripts", "hello.tv"), "w") as f:
    f.write('TOVRA [title: "Say hello"]\nwrite %%%s "hello from the desktop"\n' % marker)
s = Script(Window_Dump + 'desktop/folder %%%s/scripts/\nprint "closed"\n' % folder, cwd=folder,
           env={"TOVRA_EXAMPLES": os.path.join(folder, "none")})
faces = Faces(s)
win = Find_Window("^TOVRA - Desktop$")
if win and faces:
    Settle(0.5)
    rows = [f for f in faces.get("list-line", []) if f[0]]
    Check("the folder's script is listed by its title", [r[0] for r in rows], ["Say hello  (hello.tv)"])
    if rows:
        t, x, y, w, h = rows[0]
        Click(win, x + w // 2, y + h // 2)
        Settle(0.2)
        Click(win, *Face_Center(faces, "btn", text="Run"))
        for _ in range(100):
            if os.path.exists(marker):
                break
            Settle(0.1)
        Check_True("Run launches the script in a new process", os.path.exists(marker))
    Close_Window(win)
    Check("closing the desktop", s.wait_line("closed"), "closed")
else:
    Check("desktop window", bool(win and faces), True)
    print(s.errors())
s.kill()

# the editor: typing, Save, and the question when closing with unsaved changes
notes = os.path.join(folder, "notes.txt")
with open(notes, "w") as f:
    f.write("abc")
s = Script(Window_Dump + 'editor %%%s\nprint "closed"\n' % notes, cwd=folder)
faces = Faces(s)
win = Find_Window("^TOVRA - Editor")
if win and faces:
    Settle(0.5)
    Click(win, *Face_Center(faces, "area"))
    Key(win, "ctrl+End")
    Type(win, "def")
    Click(win, *Face_Center(faces, "btn", text="Save"))
    Settle(0.5)
    with open(notes) as f:
        Check("Save writes the typed text", f.read(), "abcdef")
    Click(win, *Face_Center(faces, "area"))
    Key(win, "ctrl+End")
    Type(win, "ghi")
    Key(win, "Return")
    Settle(0.2)
    Close_Window(win)
    question = Find_Window("^TOVRA - Question$")
    Check_True("closing with unsaved changes asks first", question)
    if question:
        Settle(0.5)
        Key(question, "Escape")   # No: keep the window
        Settle(0.5)
        Check_True("answering No keeps the editor open", Find_Window("^TOVRA - Editor", timeout=2))
        Close_Window(win)
        question = Find_Window("^TOVRA - Question$")
        if question:
            Settle(0.5)
            Key(question, "Return")   # Yes: discard
        Check("answering Yes closes it", s.wait_line("closed"), "closed")
    with open(notes) as f:
        Check("the discarded text was not saved", f.read(), "abcdef")
else:
    Check("editor window", bool(win and faces), True)
    print(s.errors())
s.kill()
shutil.rmtree(folder, ignore_errors=True)
Finish()
