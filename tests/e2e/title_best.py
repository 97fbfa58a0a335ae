#!/usr/bin/env python3
"""Reads a PNG of the title screen drawn with the planet, clouds, shield grid,
haze and stars off and the ship-eye camera on (the ship then sits below the
text), and prints how many characters wide its third text line, "best <score>",
is. The second line, "press SPACE to start" (20 characters of the monospaced
HUD font), is the ruler. Prints "none" when the three lines are not found."""
import sys

from png_probe import read_png

RULER_CHARS = 20


def bright(pixel):
    # The HUD's text colour is a pale blue-white; the dark sky stays far below.
    return min(pixel) >= 140


def main():
    width, height, bpp, rows = read_png(sys.argv[1])
    lines = []  # [top, bottom, left, right] of each run of rows holding text
    for y, row in enumerate(rows):
        xs = [x for x in range(width) if bright(row[x * bpp:x * bpp + 3])]
        if not xs:
            continue
        if lines and lines[-1][1] == y - 1:
            line = lines[-1]
            line[1] = y
            line[2] = min(line[2], xs[0])
            line[3] = max(line[3], xs[-1])
        else:
            lines.append([y, y, xs[0], xs[-1]])
    if len(lines) < 3:
        print("none")
        return
    ruler = lines[1][3] - lines[1][2] + 1
    best = lines[2][3] - lines[2][2] + 1
    print(f"{best / ruler * RULER_CHARS:.2f}")


if __name__ == "__main__":
    main()
