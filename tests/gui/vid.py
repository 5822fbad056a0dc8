"""Helpers of the layout dialect's window tests: the script prints where each face of its windows
is before processing events, so a test clicks faces by style and order, not by fixed numbers."""
import time

# Placed before a script: do-events, which view calls, first prints every face of every window.
Window_Dump = r'''
do-events: func ["Prints the faces of the windows, then processes events." /local w f] [
    foreach w system/view/screen-face/pane [
        foreach f w/pane [
            print rejoin ["face " f/style " " f/offset/x " " f/offset/y " " f/size/x " " f/size/y " " mold any [f/text ""]]
        ]
    ]
    print "shown"
    wait []
]
'''


def Faces(script, timeout=15):
    """Waits for the dump; returns {style: [(text, x, y, w, h), ...]} in pane order."""
    if not script.wait_line("shown", timeout):
        return {}
    faces = {}
    for line in script.lines():
        if not line.startswith("face "):
            continue
        parts = line.split(" ", 6)
        style, x, y, w, h = parts[1], int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5])
        text = parts[6] if len(parts) > 6 else ""
        if text.startswith('"') and text.endswith('"'):
            text = text[1:-1]
        faces.setdefault(style, []).append((text, x, y, w, h))
    return faces


def Face_Center(faces, style, n=0, text=None):
    """The middle of the n-th face of a style (or of the one with that text)."""
    items = faces.get(style, [])
    if text is not None:
        items = [f for f in items if f[0] == text]
    t, x, y, w, h = items[n]
    return x + w // 2, y + h // 2
