#!/usr/bin/env python3
"""Lists and pop-downs: a text-list picks by line (equal items are lines of their own and the
action finds the line's number), moves with the arrow keys and scrolls with the wheel; a
drop-down opens under its face, closes at Esc and at a press outside it, and a second press
never stacks a second pop-down; an area scrolled by the script, and its scroll followed in
para/scroll when the wheel moves it."""
from gui import Check, Check_True, Click, Close_Window, Finish, Find_Window, Key, Screenshot, Script, Settle, Window_Geometry, Xdotool
from vid import Face_Center, Faces, Window_Dump

code = Window_Dump + r'''
items: copy []
repeat i 30 [append items either odd? i ["same"] [join "item " i]]
lines: copy ""
repeat i 60 [append lines join "line " [i newline]]
win: layout [
    across
    l: text-list 200x120 data items [print ["picked" face/row mold value]]
    d: drop-down 120 data ["red" "green" "blue"] [print ["chose" mold value]]
    return
    a: area 200x80 lines
    button "Report" [print ["report" a/para/scroll/y length? system/view/popups l/ratio]]
    button "Scroll" [a/para/scroll: 0x-200 show a]
]
view win
'''
s = Script(code)
faces = Faces(s)


def Report(x, y):
    """Clicks the Report button and returns the report line it prints."""
    n = len(s.lines())
    Click(win, x, y)
    return s.wait_line(lambda l: l.startswith("report") and len(s.lines()) > n and l in s.lines()[n:], 5)


win = Find_Window("^TOVRA")
if win and faces:
    Settle(0.3)
    _, lx, ly, lw, lh = faces["text-list"][0]
    rows = faces["list-line"]
    # the first and third rows both hold "same": picking the third highlights it alone
    Click(win, rows[2][1] + 20, rows[2][2] + rows[2][4] // 2)
    Check("a click picks its line", s.wait_line(lambda l: l.startswith("picked"), 5), 'picked 3 "same"')
    Settle(0.2)
    _, _, px = Screenshot(win)
    first, third = px(rows[0][1] + 50, rows[0][2] + 3), px(rows[2][1] + 50, rows[2][2] + 3)
    Check_True("equal items: only the picked line is highlighted", first != third, "%r %r" % (first, third))
    n = len(s.lines())
    Key(win, "Down")
    Key(win, "Down")
    Key(win, "Up")
    Settle(0.3)
    Check("arrow keys move the pick", [l for l in s.lines()[n:] if l.startswith("picked")],
          ['picked 4 "item 4"', 'picked 5 "same"', 'picked 4 "item 4"'])
    Xdotool("mousemove", "--window", win, rows[1][1] + 20, rows[1][2] + 5)
    for _ in range(3):
        Xdotool("click", 5)
    Settle(0.3)
    x, y = Face_Center(faces, "button", 0, "Report")
    Click(win, x, y)
    Check("the wheel scrolls the list three lines", s.wait_line(lambda l: l.startswith("report"), 5), "report 0 0 3")

    # the drop-down
    _, dx, dy, dw, dh = faces["drop-down"][0]
    Click(win, dx + dw // 2, dy + dh // 2)
    pop = Find_Window("^TOVRA - Choose$", timeout=5)
    Check_True("the drop-down opens a pop-down", pop)
    if pop:
        wx, wy, _, _ = Window_Geometry(win)
        px_, py_, _, _ = Window_Geometry(pop)
        Check("the pop-down lies under the drop-down", (px_ - wx, py_ - wy), (dx, dy + dh))
        Key(pop, "Escape")
        Settle(0.3)
        Check("Esc closes the pop-down", Find_Window("^TOVRA - Choose$", timeout=1), None)
        Click(win, dx + dw // 2, dy + dh // 2)
        Check_True("it opens again", Find_Window("^TOVRA - Choose$", timeout=5))
        Click(win, dx + dw // 2, dy + dh // 2)   # a second press on the drop-down closes it
        Settle(0.3)
        Check("a second press closes the pop-down rather than opening another",
              Find_Window("^TOVRA - Choose$", timeout=1), None)
        Click(win, dx + dw // 2, dy + dh // 2)
        pop = Find_Window("^TOVRA - Choose$", timeout=5)
        Click(win, 5, 5)                         # a press elsewhere in the window
        Settle(0.3)
        Check("a press outside closes the pop-down", Find_Window("^TOVRA - Choose$", timeout=1), None)
        Click(win, dx + dw // 2, dy + dh // 2)
        pop = Find_Window("^TOVRA - Choose$", timeout=5)
        if pop:
            Click(pop, 20, 22 + 11)              # the second item
            Check("an item of the pop-down is chosen", s.wait_line(lambda l: l.startswith("chose"), 5), 'chose "green"')
        x, y = Face_Center(faces, "button", 0, "Report")
        Check("no pop-down is left", Report(x, y), "report 0 0 3")

    # the area: the script scrolls it, the wheel scrolls it and para/scroll follows
    x, y = Face_Center(faces, "button", 0, "Scroll")
    Click(win, x, y)
    Settle(0.3)
    x, y = Face_Center(faces, "button", 0, "Report")
    Check("the script scrolls the area", Report(x, y), "report -200 0 3")
    ax, ay = Face_Center(faces, "area", 0)
    Xdotool("mousemove", "--window", win, ax, ay)
    Xdotool("click", 4)
    Settle(0.3)
    got = Report(x, y) or ""
    Check_True("the wheel scrolls the area up and para/scroll follows", got.startswith("report -") and
               -200 < int(got.split()[1]) < 0, got)
    Close_Window(win)
    Check("script ends", s.wait_exit(), 0)
else:
    Check("window found", bool(win and faces), True)
s.kill()
Finish()
