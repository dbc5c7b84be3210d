#!/usr/bin/env python3
"""Draws the splash plug-in's built-in picture into
resources/splash/splash.png: a 256x256 amber square (#f0a830) with a white
disc in its middle (radius 80, edges smoothed). 8-bit RGB without alpha.
Pure Python, so the image can be made again anywhere; the output is the
same on every run."""
import math
import os
import sys

# The shared writer lies beside this script; no byte code is left in the
# source tree.
sys.dont_write_bytecode = True
from pngwriter import write_png  # noqa: E402

SIZE = 256
AMBER = (0xF0, 0xA8, 0x30)
WHITE = (0xFF, 0xFF, 0xFF)
RADIUS = 80.0


def picture():
    centre = (SIZE - 1) / 2.0
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            # Coverage of the disc, one pixel of smoothing at its edge.
            distance = math.hypot(x - centre, y - centre)
            cover = min(1.0, max(0.0, RADIUS + 0.5 - distance))
            row.append(tuple(int(round(a + (b - a) * cover)) for a, b in zip(AMBER, WHITE)))
        rows.append(row)
    return rows


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "resources", "splash")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "splash.png"), picture())


if __name__ == "__main__":
    main()
