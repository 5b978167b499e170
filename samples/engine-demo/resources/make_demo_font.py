#!/usr/bin/env python3
"""Writes the engine demo's bitmap font: demo_font.png and demo_font.fnt (text form).

Digits, capital letters, ':' and '!' from a 5 x 7 pixel design, each design pixel drawn
as a 4 x 4 white block, so a glyph is 20 x 28 pixels; the pen advances 24 and lines are
36 high. ' ' has no pixels. The glyphs sit 10 to a row, 4 pixels apart.
Run it from anywhere; it writes beside itself. Only the standard library is needed.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../../scripts"))
from png_writer import write_png  # noqa: E402
SCALE = 4
CELL_W, CELL_H = 5 * SCALE + 4, 7 * SCALE + 4
PER_ROW = 10

GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11111", "00010", "00100", "00010", "00001", "10001", "01110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11100", "10010", "10001", "10001", "10001", "10010", "11100"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "10001", "11001", "10101", "10011", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "10001", "01010", "00100", "00100", "00100"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    ":": ["00000", "01100", "01100", "00000", "01100", "01100", "00000"],
    "!": ["00100", "00100", "00100", "00100", "00100", "00000", "00100"],
}


def main():
    rows = (len(GLYPHS) + PER_ROW - 1) // PER_ROW
    width, height = PER_ROW * CELL_W, rows * CELL_H
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    chars = []
    for index, (char, design) in enumerate(GLYPHS.items()):
        left, top = (index % PER_ROW) * CELL_W, (index // PER_ROW) * CELL_H
        for row, bits in enumerate(design):
            for column, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(SCALE):
                        for dx in range(SCALE):
                            pixels[top + row * SCALE + dy][left + column * SCALE + dx] = (255, 255, 255, 255)
        chars.append(f"char id={ord(char)} x={left} y={top} width={5 * SCALE} height={7 * SCALE} "
                     f"xoffset=0 yoffset=4 xadvance={6 * SCALE} page=0 chnl=15")
    chars.append(f"char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance={6 * SCALE} page=0 chnl=15")
    write_png(os.path.join(HERE, "demo_font.png"), width, height, pixels)
    with open(os.path.join(HERE, "demo_font.fnt"), "w") as f:
        f.write('info face="Demo 5x7" size=36 bold=0 italic=0 charset="" unicode=1\n'
                f"common lineHeight={9 * SCALE} base={8 * SCALE} scaleW={width} scaleH={height} pages=1 packed=0\n"
                'page id=0 file="demo_font.png"\n'
                f"chars count={len(chars)}\n" + "\n".join(chars) + "\n")


if __name__ == "__main__":
    main()
