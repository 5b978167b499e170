#!/usr/bin/env python3
"""Writes the atlas of samples/two-screens: media/data/atlases/atlas_ID20.png and its .plist,
the frames named after the sprite models (QKModelSprite_ID21, 22 and 23) of game.json.
The labels' font is the sample game's (samples/sample-game/media/data/fonts)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from png_writer import write_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
# Sprite id, place in the atlas (x, y, width, height), colour.
FRAMES = [
    (21, (0, 0, 240, 80), (40, 160, 60, 255)),
    (22, (0, 90, 240, 80), (190, 50, 40, 255)),
    (23, (250, 0, 200, 200), (40, 80, 200, 255)),
]
WIDTH, HEIGHT = 456, 208

FRAME = """        <key>QKModelSprite_ID{id}</key>
        <dict>
            <key>frame</key>
            <string>{{{{{x},{y}}},{{{w},{h}}}}}</string>
            <key>offset</key>
            <string>{{0,0}}</string>
            <key>rotated</key>
            <false/>
            <key>sourceSize</key>
            <string>{{{w},{h}}}</string>
        </dict>
"""


def main():
    folder = os.path.join(HERE, "media", "data", "atlases")
    os.makedirs(folder, exist_ok=True)
    pixels = [[(0, 0, 0, 0)] * WIDTH for _ in range(HEIGHT)]
    for _, (x0, y0, w, h), colour in FRAMES:
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                # A white border of 4 pixels shows each frame's edge.
                edge = x < x0 + 4 or y < y0 + 4 or x >= x0 + w - 4 or y >= y0 + h - 4
                pixels[y][x] = (255, 255, 255, 255) if edge else colour
    write_png(os.path.join(folder, "atlas_ID20.png"), WIDTH, HEIGHT, pixels)
    frames = "".join(FRAME.format(id=i, x=x, y=y, w=w, h=h) for i, (x, y, w, h), _ in FRAMES)
    with open(os.path.join(folder, "atlas_ID20.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
                "    <key>frames</key>\n    <dict>\n" + frames + "    </dict>\n"
                "    <key>metadata</key>\n    <dict>\n        <key>format</key>\n        <integer>2</integer>\n"
                "        <key>textureFileName</key>\n        <string>atlas_ID20.png</string>\n    </dict>\n"
                "</dict>\n</plist>\n")


if __name__ == "__main__":
    main()
