#!/usr/bin/env python3
"""The look of a layout holds together: a label's letters stand on the same line as those of the
field beside it, a text-list's edge shows on all four sides around its rows and scroller, and the
knobs of a slider and a scroller stand out from their tracks."""
from gui import Check, Check_True, Finish, Find_Window, Screenshot, Script, Settle, Close_Window
from vid import Faces, Window_Dump

s = Script(Window_Dump + r'''
view layout [across text "Hxg" field "Hxg" text-list 100x60 data ["Hxg" "b"] slider 100x16 scroller 16x60]
''')
faces = Faces(s)
win = Find_Window("^TOVRA")
if win and faces:
    Settle(0.5)
    _, _, px = Screenshot(win)

    def Ink_Rows(style):
        _, x, y, w, h = faces[style][0]
        rows = [r for r in range(y, y + h) if any(sum(px(c, r)) < 200 for c in range(x + 3, x + 30))]
        return rows[0]

    Check("a label's letters and a field's start on the same row", Ink_Rows("text"), Ink_Rows("field"))
    _, x, y, w, h = faces["text-list"][0]
    edge = (160, 165, 175)
    Check("a text-list's edge shows left, right, top and bottom",
          [px(x + 1, y + h // 2), px(x + w - 2, y + h // 2), px(x + w // 2, y + 1), px(x + w // 2, y + h - 2)],
          [edge] * 4)

    def Contrast(a, b):
        return sum(abs(p - q) for p, q in zip(a, b))

    _, x, y, w, h = faces["slider"][0]
    knob, track = px(x + 5, y + h // 2), px(x + w - 10, y + h // 2)
    Check_True("a slider's knob stands out from its track", Contrast(knob, track) >= 120, "%r %r" % (knob, track))
    _, x, y, w, h = faces["scroller"][-1]  # the first is the text-list's own
    knob, track = px(x + w // 2, y + 4), px(x + w // 2, y + h - 6)
    Check_True("a scroller's knob stands out from its track", Contrast(knob, track) >= 120, "%r %r" % (knob, track))
    Close_Window(win)
else:
    Check("window found", bool(win and faces), True)
s.kill()
Finish()
