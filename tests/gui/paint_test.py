#!/usr/bin/env python3
"""What the screen painters put on screen, read back from the window: the window's gradient
rows and a canvas continuing them, canvas colour, canvas gradient, edge, draw block, images
stretched, centred and tiled, button bevel rings in the plain and pressed states, and text
(glyph pixels are only counted, never compared one by one)."""
from gui import Check, Check_True, Close_Window, Finish, Find_Window, Screenshot, Script, Settle, Xdotool

code = r'''
half: make image! [16x16 255.0.0]
draw half [pen 0.0.255 fill-pen 0.0.255 box 8x0 15x15]
big: make image! [200x200 0.255.0]
draw big [pen 255.0.0 fill-pen 255.0.0 box 50x75 59x84]
box: func [spec] [make face append copy [style: 'box color: none] spec]
w: make face [
    offset: 20x20 text: "Paint" size: 400x256 color: none
    effect: [gradient 0.0.0 255.255.255]
    pane: reduce [
        box [offset: 10x128 size: 40x64]
        box [offset: 60x10 size: 40x40 color: 10.200.30]
        box [offset: 110x10 size: 40x52 effect: [gradient 255.0.0 0.0.255]]
        box [offset: 160x10 size: 40x30 color: 250.250.250 edge: make object! [size: 1x1 color: 9.8.7]]
        box [offset: 210x10 size: 60x40 color: 255.255.255 effect: [draw [pen 0.0.0 fill-pen 0.0.0 box 10x10 20x20]]]
        box [offset: 10x60 size: 100x50 image: half]
        box [offset: 120x70 size: 100x50 image: big]
        box [offset: 230x60 size: 40x40 image: half effect: [tile]]
        make face [style: 'button offset: 280x10 size: 80x30 text: "" color: 200.200.200
            edge: make object! [size: 1x1 color: 100.100.100]]
        make face [style: 'button offset: 280x50 size: 80x30 text: "Press" color: none]
        box [offset: 10x200 size: 150x40 color: 0.0.0 text: "Hello"
            font: make object! [color: 255.255.255 size: 16]]
        box [offset: 200x200 size: 150x40 color: 0.0.0 text: "Hello"
            font: make object! [color: 200.200.200 size: 16 shadow: 3x3]]
    ]
]
append system/view/screen-face/pane w
show system/view/screen-face
print "shown"
wait []
'''


def Area(px, x0, y0, w, h):
    return [px(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w)]


s = Script(code)
Check("window shown", s.wait_line("shown", timeout=60), "shown")
win = Find_Window("^TOVRA - Paint$")
Check_True("window found", win)
if win:
    Settle()
    _, _, px = Screenshot(win)
    # window rows 0..255 of a 256-row client: row y is y.y.y
    Check("window gradient rows", [px(5, y) for y in (0, 1, 100, 200, 255)],
          [(y, y, y) for y in (0, 1, 100, 200, 255)])
    Check("a canvas continues the window gradient", [px(20, 128), px(49, 150), px(10, 191)],
          [(128, 128, 128), (150, 150, 150), (191, 191, 191)])
    Check("canvas colour", set(Area(px, 60, 10, 40, 40)), {(10, 200, 30)})
    # rows 0, 10 and 51 of 52: d = 0, 50, 255
    Check("canvas gradient", [px(110, 10), px(149, 20), px(130, 61)], [(255, 0, 0), (205, 0, 50), (0, 0, 255)])
    edge = [px(161 + x, 11) for x in range(38)] + [px(161 + x, 38) for x in range(38)] + \
        [px(161, 11 + y) for y in range(28)] + [px(198, 11 + y) for y in range(28)]
    Check("edge ring one pixel in", set(edge), {(9, 8, 7)})
    Check("outside and inside the edge", {px(160, 10), px(199, 39), px(162, 12), px(197, 37)}, {(250, 250, 250)})
    Check("draw block", [px(225, 25), px(235, 35), px(221, 21)], [(0, 0, 0), (255, 255, 255), (0, 0, 0)])
    Check("16 x 16 image stretched to 100 x 50", [px(10, 60), px(59, 85), px(60, 85), px(109, 109)],
          [(255, 0, 0), (255, 0, 0), (0, 0, 255), (0, 0, 255)])
    Check("200 x 200 image at natural size from (-50, -75)", set(Area(px, 120, 70, 10, 10)), {(255, 0, 0)})
    Check("beside the red square", [px(130, 70), px(120, 80), px(219, 119)], [(0, 255, 0)] * 3)
    Check("tiled image", [px(230 + x, 60 + y) for x, y in ((0, 0), (8, 0), (16, 20), (24, 39), (39, 39))],
          [(255, 0, 0), (0, 0, 255), (255, 0, 0), (0, 0, 255), (255, 0, 0)])
    # button with an edge colour 100.100.100: ring, light 216.216.216, dark 50.50.50
    Check("button ring, light and dark bevels, face", [px(280, 10), px(359, 39), px(281, 11), px(300, 11),
                                                       px(358, 38), px(300, 38), px(358, 20), px(320, 25)],
          [(100, 100, 100)] * 2 + [(216, 216, 216)] * 2 + [(50, 50, 50)] * 3 + [(200, 200, 200)])
    Check("default button colours", [px(280, 50), px(281, 51), px(358, 78), px(284, 55)],
          [(110, 120, 130), (218, 221, 223), (55, 60, 65), (212, 208, 200)])
    # the text of the default button: glyph pixels lie only within the text rectangle
    glyphs = [p for p in Area(px, 283, 52, 74, 26) if p != (212, 208, 200)]
    Check_True("button text drawn", len(glyphs) > 20, len(glyphs))
    text = Area(px, 10, 200, 150, 40)
    lit = [p for p in text if p != (0, 0, 0)]
    grey = [p for p in lit if p != (255, 255, 255)]
    Check_True("canvas text drawn", len(lit) > 50, len(lit))
    Check_True("glyph edges anti-aliased by the font engine", len(grey) > 10, len(grey))
    Check("text at the top left, nothing past it", set(Area(px, 100, 200, 60, 40) + Area(px, 10, 225, 150, 15)),
          {(0, 0, 0)})
    shadow = set(Area(px, 200, 200, 150, 40))
    Check_True("shadow drawn in the text colour divided by 4", (50, 50, 50) in shadow)
    Check_True("text over its shadow", (200, 200, 200) in shadow)
    # pressed: the face colour at three quarters
    Xdotool("mousemove", "--window", win, 290, 65)
    Xdotool("mousedown", 1)
    Settle(0.3)
    _, _, px = Screenshot(win)
    Check("pressed button face", px(284, 55), (159, 156, 150))
    Check("pressed button keeps its bevels", [px(281, 51), px(358, 78)], [(218, 221, 223), (55, 60, 65)])
    Xdotool("mouseup", 1)
    Settle(0.2)
    _, _, px = Screenshot(win)
    Check("released button face", px(284, 55), (212, 208, 200))
    Close_Window(win)
    Check("script ends when the window closes", s.wait_exit(), 0)
s.kill()
Finish()
