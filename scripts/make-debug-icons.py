#!/usr/bin/env python3
"""Draws the debug overlay's three 15x15 status icons into resources/debug/:
menu_icon.png (three white bars), warning_icon.png (an orange triangle with
an exclamation mark) and error_icon.png (a red disc with a white cross).
Pure Python, so the images can be made again anywhere; the output is the
same on every run."""
import math
import os
import sys

# The shared writer lies beside this script; no byte code is left in the
# source tree.
sys.dont_write_bytecode = True
from pngwriter import write_png  # noqa: E402

SIZE = 15


def blank():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def menu():
    image = blank()
    for top in (3, 7, 11):
        for y in (top, top + 1):
            for x in range(2, 13):
                image[y][x] = (255, 255, 255, 255)
    return image


def warning():
    image = blank()
    orange = (240, 160, 20, 255)
    for y in range(1, 14):
        half = (y - 1) * 7 / 12.0
        for x in range(SIZE):
            if abs(x - 7) <= half + 0.25:
                image[y][x] = orange
    for y in list(range(5, 10)) + [11, 12]:
        image[y][7] = (0, 0, 0, 255)
    return image


def error():
    image = blank()
    red = (210, 30, 30, 255)
    for y in range(SIZE):
        for x in range(SIZE):
            if math.hypot(x - 7, y - 7) <= 7.0:
                image[y][x] = red
    for i in range(4, 11):
        image[i][i] = (255, 255, 255, 255)
        image[i][14 - i] = (255, 255, 255, 255)
    return image


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "debug")
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("menu_icon.png", menu), ("warning_icon.png", warning), ("error_icon.png", error)):
        write_png(os.path.join(folder, name), draw())


if __name__ == "__main__":
    main()
