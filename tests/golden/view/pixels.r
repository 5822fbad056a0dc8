TOVRA [title: "Pixel pictures for the view scripts"]
; rows of an image as characters: "." opaque black, "~" fully transparent, otherwise the
; character a table gives the pixel's colour (table: [tuple char ...]), else "?".
rows: func [img table /from start size /local w line p c] [
    w: img/width
    start: any [start 0x0]
    size: any [size img/size]
    repeat y size/y [
        line: copy ""
        repeat x size/x [
            p: pick img (start/y + y - 1 * w + start/x + x)
            c: case [
                p/4 = 255 ["~"]
                p = 0.0.0.0 ["."]
                true [any [select table to-tuple reduce [p/1 p/2 p/3] "?"]]
            ]
            append line c
        ]
        print line
    ]
]
