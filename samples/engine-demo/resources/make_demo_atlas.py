#!/usr/bin/env python3
"""Writes the engine demo's atlas: demo_atlas.png (128 x 72) and demo_atlas.plist.

Frames:
  tile_red, tile_green, tile_blue, tile_yellow   32 x 32 solid tiles in the top row
  card    32 x 32 purple with a 4-pixel white border, at (0, 36)
  arrow   32 x 16, white left half and orange right half, stored turned 90 degrees
          clockwise as a 16 x 32 region at (36, 36)
  hud     8 x 8 white, at (58, 38) inside a 12 x 12 white block, so that stretching it
          far samples no pixels of other frames at its edges
The rows and columns of the second row are 4 pixels apart, so filtering at a frame's
edge does not pick up its neighbour.
Run it from anywhere; it writes beside itself. Only the standard library is needed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../scripts"))
from png_writer import write_png  # noqa: E402
WIDTH, HEIGHT = 128, 72
ROW = 36

TILES = [("tile_red", (230, 40, 40, 255)), ("tile_green", (40, 200, 60, 255)),
         ("tile_blue", (40, 80, 230, 255)), ("tile_yellow", (240, 220, 40, 255))]
PURPLE = (140, 40, 200, 255)
WHITE = (255, 255, 255, 255)
ORANGE = (255, 140, 0, 255)


def main():
    pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    frames = []
    for i, (name, color) in enumerate(TILES):
        for y in range(32):
            for x in range(32):
                pixels[y][i * 32 + x] = color
        frames.append((name, (i * 32, 0, 32, 32), False))
    for y in range(32):
        for x in range(32):
            border = x < 4 or x >= 28 or y < 4 or y >= 28
            pixels[ROW + y][x] = WHITE if border else PURPLE
    frames.append(("card", (0, ROW, 32, 32), False))
    # Turned clockwise: frame pixel (x, y) of the 32 x 16 arrow lands at region (15 - y, x).
    for y in range(16):
        for x in range(32):
            pixels[ROW + x][36 + 15 - y] = WHITE if x < 16 else ORANGE
    frames.append(("arrow", (36, ROW, 32, 16), True))
    for y in range(12):
        for x in range(12):
            pixels[ROW + y][56 + x] = WHITE
    frames.append(("hud", (58, ROW + 2, 8, 8), False))
    write_png(os.path.join(HERE, "demo_atlas.png"), WIDTH, HEIGHT, pixels)

    entries = ""
    for name, (x, y, w, h), rotated in frames:
        entries += (f"        <key>{name}</key>\n        <dict>\n"
                    f"            <key>frame</key>\n            <string>{{{{{x},{y}}},{{{w},{h}}}}}</string>\n"
                    f"            <key>offset</key>\n            <string>{{0,0}}</string>\n"
                    f"            <key>rotated</key>\n            <{'true' if rotated else 'false'}/>\n"
                    f"            <key>sourceSize</key>\n            <string>{{{w},{h}}}</string>\n"
                    f"        </dict>\n")
    with open(os.path.join(HERE, "demo_atlas.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
                '<plist version="1.0">\n<dict>\n    <key>frames</key>\n    <dict>\n' + entries +
                '    </dict>\n    <key>metadata</key>\n    <dict>\n        <key>format</key>\n'
                '        <integer>2</integer>\n        <key>textureFileName</key>\n'
                '        <string>demo_atlas.png</string>\n    </dict>\n</dict>\n</plist>\n')


if __name__ == "__main__":
    main()
