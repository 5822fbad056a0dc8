#!/usr/bin/env python3
"""Controls that keep what the user gave them: text typed into a field while a timer sets a check
box and shows other faces, and the window itself, keeps every character, its caret and focus; a
field's text reaches the face as it is typed; the progress bar repaints after its data changes and
show; a text on a coloured panel; a canvas-drawn field takes typed characters; key shortcuts run
their action, a plain key's only when no text face takes it."""
from gui import Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Screenshot, Script, Settle, Type
from vid import Face_Center, Faces, Window_Dump

code = Window_Dump + r'''
ticks: 0
win: layout [
    across
    f: field 200
    c: check
    p: progress 200x16
    return
    g: field 200 effect [gradient 0x1 255.255.255 230.230.230]
    t: text 200 "idle"
    key #"a" [print "shortcut a"]
    key #"^S" [print "shortcut ctrl-s"]
    sensor 20x20 rate 20 feel [engage: func [face act event] [
        if act = 'time [
            ticks: ticks + 1
            set-face c odd? ticks
            t/text: form ticks
            show t
            if zero? ticks // 10 [show win]
        ]
    ]]
    return
    button "Report" [print ["report" mold f/text mold g/text]]
    button "Fill" [p/data: 0.75 show p]
    panel 230.190.190 [text "on a panel"]
]
win/feel: make win/feel [detect: func [face event] [
    if all [event/type = 'key event/key = #"q"] [print ["live" mold f/text]]
    system/view/window-feel/detect face event
]]
view win
'''
s = Script(code)
faces = Faces(s)
win = Find_Window("^TOVRA")
if win and faces:
    Settle(0.3)
    fx, fy = Face_Center(faces, "field", 0)
    fw = faces["field"][0][3]
    # a press near the right edge of the field, on its frame, focuses it all the same
    Click(win, faces["field"][0][1] + fw - 3, fy)
    text = "the lazy brown fox jumps over a dog"
    Type(win, text)
    Settle(0.5)
    Type(win, "q")
    Check("the character just typed is in the face's text when detect sees its key",
          s.wait_line(lambda l: l.startswith("live"), 5), 'live "%sq"' % text)
    Key(win, "BackSpace")
    # the caret stayed at the end through every show: more typing goes after the text
    Type(win, "!")
    x, y = Face_Center(faces, "button", 0, "Report")
    Click(win, x, y)
    Check("typing while a timer sets a check box and shows faces keeps every character",
          s.wait_line(lambda l: l.startswith("report"), 5), 'report "%s!" ""' % text)
    Check("a character typed into a field runs no shortcut", [l for l in s.lines() if l.startswith("shortcut")], [])
    Key(win, "ctrl+s")
    Check("a Ctrl shortcut runs its action while a field has the focus", s.wait_line("shortcut ctrl-s", 5),
          "shortcut ctrl-s")

    # the progress bar: its data set and the face shown repaints it
    px0, py0 = faces["progress"][0][1:3]
    pw = faces["progress"][0][3]
    _, _, px = Screenshot(win)
    before = px(px0 + pw // 2, py0 + 8)
    x, y = Face_Center(faces, "button", 0, "Fill")
    Click(win, x, y)
    Settle(0.3)
    _, _, px = Screenshot(win)
    Check_True("the progress bar shows its new data after show", px(px0 + pw // 2, py0 + 8) != before,
               "%r then %r" % (before, px(px0 + pw // 2, py0 + 8)))
    Check("the progress bar stays empty past its data", px(px0 + pw - 20, py0 + 8), before)

    # a text on a coloured panel shows the panel's colour around its letters
    _, tx, ty, tw, th = [f for f in faces["text"] if f[0] == "on a panel"][0]
    Check("a text on a panel has the panel's colour behind it", px(tx + tw - 2, ty + th - 2), (230, 190, 190))

    # a field drawn on a canvas takes typed characters through the text-editing feel
    gx, gy = Face_Center(faces, "field", 1)
    Click(win, gx, gy)
    Type(win, "hi there")
    x, y = Face_Center(faces, "button", 0, "Report")
    n = len(s.lines())
    Click(win, x, y)
    Check("a canvas field takes typed text", s.wait_line(lambda l: l.startswith("report") and "hi" in l, 5),
          'report "%s!" "hi there"' % text)

    Close_Window(win)
    Check("script ends", s.wait_exit(), 0)
else:
    Check("window found", bool(win and faces), True)
s.kill()

# a plain key's shortcut, in a window without a text face
s = Script('view layout [button "Go" [print "go"] key #"a" [print "shortcut a"] key #"^S" [print "shortcut ctrl-s"]]\n')
win = Find_Window("^TOVRA")
if win:
    Settle(0.3)
    Type(win, "ba")
    Check("a plain key's shortcut runs its action; other keys run none",
          s.wait_line("shortcut a", 5) and [l for l in s.lines() if l.startswith("shortcut")], ["shortcut a"])
    Close_Window(win)
else:
    Check("the shortcut window opens", s.errors(), "")
s.kill()
Finish()
