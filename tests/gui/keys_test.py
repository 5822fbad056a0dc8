#!/usr/bin/env python3
"""Keys: the key table with its Ctrl rules reaching the window's detect with the modifiers,
printable keys reaching detect with the character already in a focused field's text, a key
detect refused not reaching the control, and keycode faces whose action a key runs."""
from gui import Check, Click, Close_Window, Finish, Find_Window, Key, Script, Settle, Type

code = r'''
ed: either value? 'ctx-text [ctx-text/edit] [none]
a: make face [style: 'area feel: ed offset: 10x10 size: 200x80 text: "abc"]
b: make face [style: 'button offset: 10x100 size: 80x24 text: "Show" action: [print ["area" mold a/text]]]
kf: make face [style: 'box offset: 220x10 size: 20x20 keycode: [#"^S" f5] action: [print "keyface"]]
w: make face [offset: 30x30 text: "Keys" size: 300x200 pane: reduce [a b kf]
    feel: make feel [detect: func [f e] [
        if e/type = 'key [
            print rejoin ["key " mold e/key " " e/shift " " e/control " " e/alt]
            if e/key = #"^M" [print ["synced" mold a/text] return none]
        ]
        e
    ]]
]
append system/view/screen-face/pane w
show system/view/screen-face
print "shown"
wait []
'''
s = Script(code)
s.wait_line("shown")
win = Find_Window("^TOVRA - Keys$")
if win:
    Settle(0.3)
    Click(win, 100, 30)
    n = len(s.lines())
    Key(win, "ctrl+End")
    Type(win, "x")
    Key(win, "Return")
    Type(win, "y")
    Settle(0.2)
    Click(win, 40, 110)
    Settle(0.2)
    Check("Ctrl+End is end; printable keys make events; a key event finds the typed text in the face; "
          "a refused Enter never reaches the area", s.lines()[n:],
          ["key end false true false", 'key #"x" false false false', 'key #"^M" false false false',
           'synced "abcx"', 'key #"y" false false false', 'area "abcxy"'])
    cases = [
        ("ctrl+c", ['key #"^C" false true false']),
        ("ctrl+1", []),
        ("F2", ["key f2 false false false"]),
        ("ctrl+F3", ["key f3 false true false"]),
        ("alt+Left", ["key left false false true"]),
        ("shift+Up", ["key up true false false"]),
        ("Escape", ['key #"^[" false false false']),
        ("BackSpace", ['key #"^H" false false false']),
        ("Tab", ['key #"^-" false false false']),
        ("Prior", ["key page-up false false false"]),
        ("Next", ["key page-down false false false"]),
        ("Home", ["key home false false false"]),
        ("Insert", ["key insert false false false"]),
        ("Delete", ["key delete false false false"]),
        ("ctrl+semicolon", []),
        ("ctrl+s", ['key #"^S" false true false', "keyface"]),
        ("F5", ["key f5 false false false", "keyface"]),
    ]
    for keys, want in cases:
        n = len(s.lines())
        Key(win, keys)
        Key(win, "F12")  # a marker: every case ends with its line
        marker = "key f12 false false false"
        s.wait_line(lambda l, n=n: marker in s.lines()[n:], timeout=3)
        got = s.lines()[n:]
        got = got[:got.index(marker)] if marker in got else got
        Check("key " + keys, got, want)
    Close_Window(win)
    Check("script ends", s.wait_exit(), 0)
else:
    Check("window found", win, "a window")
s.kill()
Finish()
