#!/usr/bin/env python3
"""Renders a tmux `capture-pane -e` dump (text with SGR sequences) as a PNG of
an 80x25 text screen in the PC palette.

    render-pane.py PANE.ansi OUTPUT.png [CURSOR_X CURSOR_Y]
"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 25
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
# The PC text palette, codes 0 to 15.
PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
# ANSI colour index (black, red, green, yellow, blue, magenta, cyan, white)
# to the PC code of the same colour.
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
DEFAULT_FG, DEFAULT_BG = 7, 0


def pc(index):
    return PC_OF_ANSI[index % 8] + (8 if index >= 8 else 0) if index < 16 else DEFAULT_FG


def apply_sgr(params, pen):
    values = [int(p) if p else 0 for p in params.split(";")] if params else [0]
    i = 0
    while i < len(values):
        v = values[i]
        if v == 0:
            pen.update(fg=DEFAULT_FG, bg=DEFAULT_BG, reverse=False)
        elif v == 7:
            pen["reverse"] = True
        elif v == 27:
            pen["reverse"] = False
        elif 30 <= v <= 37:
            pen["fg"] = pc(v - 30)
        elif 90 <= v <= 97:
            pen["fg"] = pc(v - 90 + 8)
        elif v == 39:
            pen["fg"] = DEFAULT_FG
        elif 40 <= v <= 47:
            pen["bg"] = pc(v - 40)
        elif 100 <= v <= 107:
            pen["bg"] = pc(v - 100 + 8)
        elif v == 49:
            pen["bg"] = DEFAULT_BG
        elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
            pen["fg" if v == 38 else "bg"] = pc(values[i + 2])
            i += 2
        elif v in (38, 48) and i + 4 < len(values) and values[i + 1] == 2:
            i += 4  # true colour: not one the program sends
        i += 1


def parse(text):
    """The cells of the pane: (character, fg, bg) per row and column."""
    pen = {"fg": DEFAULT_FG, "bg": DEFAULT_BG, "reverse": False}
    screen = []
    for line in text.split("\n")[:ROWS]:
        row = []
        for token in re.split(r"(\x1b\[[0-9;]*m)", line):
            if token.startswith("\x1b["):
                apply_sgr(token[2:-1], pen)
                continue
            for ch in token:
                fg, bg = (pen["bg"], pen["fg"]) if pen["reverse"] else (pen["fg"], pen["bg"])
                row.append((ch, fg, bg))
        # Cells never written are missing from the dump: blank, default colours.
        while len(row) < COLUMNS:
            row.append((" ", DEFAULT_FG, DEFAULT_BG))
        screen.append(row[:COLUMNS])
    while len(screen) < ROWS:
        screen.append([(" ", DEFAULT_FG, DEFAULT_BG)] * COLUMNS)
    return screen


def render(screen, output, cursor=None):
    font = ImageFont.truetype(FONT, 18)
    ascent, descent = font.getmetrics()
    width = round(font.getlength("M"))
    height = ascent + descent  # box-drawing glyphs join from row to row
    margin = 12
    image = Image.new("RGB", (COLUMNS * width + 2 * margin, ROWS * height + 2 * margin), PALETTE[0])
    draw = ImageDraw.Draw(image)
    for r, row in enumerate(screen):
        for c, (ch, fg, bg) in enumerate(row):
            x, y = margin + c * width, margin + r * height
            draw.rectangle([x, y, x + width - 1, y + height - 1], fill=PALETTE[bg])
            if ch != " ":
                draw.text((x, y), ch, font=font, fill=PALETTE[fg])
    if cursor:
        x, y = margin + cursor[0] * width, margin + cursor[1] * height
        draw.rectangle([x, y + height - 4, x + width - 1, y + height - 2], fill=PALETTE[7])
    image.save(output)


def main():
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        screen = parse(f.read())
    cursor = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else None
    render(screen, sys.argv[2], cursor)


if __name__ == "__main__":
    main()
