#!/usr/bin/env python3
"""Writes the sample game's media into media/, laid out as they go beside the player:

  media/Default.png                       the loading picture (1136 x 640)
  media/data/atlases/atlas_ID80.png       the sprite atlas, with atlas_ID80.plist naming its
                                          frames "QKModelSprite_ID<id>" after the sprite models
  media/data/atlases/atlas_ID3030.png     the extras' backgrounds and the locked vault button's
                                          face (grey, a padlock at its right end), named the same way
  media/data/fonts/QKModelFont_ID5.fnt    the bitmap font of the labels, with its page
                                          QKModelFont_ID5.png: the engine demo's capitals,
                                          digits, ':' and '!', with lower-case letters and
                                          ". , ' - ? /" of the same 5 x 7 design
  media/data/atlases/atlas_ID5001.png     the buttons that carry their text in their image (the
                                          menu's yellow BONUS button, which its screen shows only
                                          on some showings, where a label would stay behind) and
                                          the vault's background
  media/data/images/QKModelSprite_ID1206.png
                                          the runner's track texture (64 x 64, outside the atlas):
                                          orange with a darker band across and white edges
  media/data/sounds/QKModelSound_ID6.mp3  the buttons' click and the menu's music (ID8), copies of
                                          the short sine clips of the audio tests
  media/data/fx/lightMap.png              the 2D lights' texture: a round glow fading to its rim
  media/data/atlases/atlas_ID4004.png     the 2D world's second atlas: the checkpoint's post, the
                                          kite, the gate and the game-over screen's background
  media/data/images/QKModelSprite_ID4011.png ... ID4013.png
                                          the kite's trail (teal) and flag (white with a red
                                          band) and the sparks (a white dot fading to its rim)
  media/data/shaders/WaterReflection.fsh  the mirror's shader: its reflection times its colour

The backgrounds are small (142 x 80) and shown 8 times larger; the buttons are 320 x 80 with a
white border. The 2D world's ground, platforms, character, enemies and coins are small flat
sprites too, scaled up by their objects in game.json. Each screen and button has its own flat colour, which the end-to-end test looks
for in screenshots (tests/player/QKPlayerEndToEndTest.cpp keeps the same table).
Run it from anywhere; only the standard library is needed.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../scripts"))
sys.path.insert(0, os.path.join(HERE, "../engine-demo/resources"))
from png_writer import write_png  # noqa: E402
from make_demo_font import GLYPHS  # noqa: E402

MEDIA = os.path.join(HERE, "media")

WHITE = (255, 255, 255, 255)
LOADING = (210, 110, 40, 255)
# Sprite model id -> (colour, size, bordered).
BACKGROUND = (142, 80)
BUTTON = (320, 80)
SMALL_BUTTON = (160, 80)
SPRITES = {
    60: ((0, 96, 110, 255), BACKGROUND, False),    # menu background
    61: ((96, 40, 128, 255), BACKGROUND, False),   # second screen
    62: ((128, 84, 40, 255), BACKGROUND, False),   # the 2D world
    63: ((48, 48, 56, 255), BACKGROUND, False),    # the arcade menu
    64: ((40, 160, 64, 255), BUTTON, True),        # green button
    65: ((40, 96, 200, 255), BUTTON, True),        # blue button
    66: ((230, 130, 30, 255), BUTTON, True),       # orange button
    67: ((230, 200, 40, 255), BUTTON, True),       # yellow button
    68: ((200, 50, 50, 255), BUTTON, True),        # red button
    69: ((150, 40, 170, 255), BUTTON, True),       # a highlighted button: dark enough for its white text
    70: ((60, 200, 220, 255), SMALL_BUTTON, True),  # the music button, music on
    71: ((110, 110, 110, 255), SMALL_BUTTON, True), # the music button, music muted
    # The 2D world's level, drawn scaled up: each thing has a colour of its own.
    72: ((34, 120, 34, 255), (64, 16), False),      # the ground
    73: ((150, 150, 176, 255), (64, 16), False),    # a platform
    74: ((255, 105, 180, 255), (32, 48), False),    # the character
    75: ((150, 0, 200, 255), (32, 32), False),      # an enemy
    76: ((255, 215, 0, 255), (16, 16), False),      # a coin
    390: ((90, 150, 220, 255), (64, 16), False),   # the world's parallax strip
    5902: ((0, 200, 255, 255), (32, 48), False),   # the second character, the runner
}
ATLAS_ID = 80
# The extras' own atlas: the backgrounds of the extras screen, the key room and the trial world,
# and the locked vault button.
EXTRA_ATLAS_ID = 3030
EXTRA_SPRITES = {
    3031: ((30, 110, 70, 255), BACKGROUND, False),  # the extras screen
    3032: ((120, 70, 20, 255), BACKGROUND, False),  # the key room
    3033: ((70, 40, 90, 255), BACKGROUND, False),   # the trial world
    3037: ((110, 110, 110, 255), BUTTON, True),     # the locked vault button: grey, a padlock at its right end
}
LOCKED_SPRITE = 3037
# The padlock: its shackle over its body, drawn 4 times larger.
PADLOCK = ["0011100",
           "0100010",
           "0100010",
           "1111111",
           "1111111",
           "1110111",
           "1110111",
           "1111111"]
FONT_ID = 5
GAP = 8
# The font's lower-case letters and punctuation, in the 5 x 7 design of the capitals; the letters
# that reach below the line (g, j, p, q, y) have two rows more, drawn below it.
LOWER_GLYPHS = {
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "b": ["10000", "10000", "10110", "11001", "10001", "10001", "11110"],
    "c": ["00000", "00000", "01110", "10000", "10000", "10001", "01110"],
    "d": ["00001", "00001", "01101", "10011", "10001", "10001", "01111"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "f": ["00110", "01001", "01000", "11100", "01000", "01000", "01000"],
    "g": ["00000", "00000", "01111", "10001", "10001", "10001", "01111", "00001", "01110"],
    "h": ["10000", "10000", "10110", "11001", "10001", "10001", "10001"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "j": ["00010", "00000", "00110", "00010", "00010", "00010", "00010", "10010", "01100"],
    "k": ["10000", "10000", "10010", "10100", "11000", "10100", "10010"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "m": ["00000", "00000", "11010", "10101", "10101", "10001", "10001"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "p": ["00000", "00000", "11110", "10001", "10001", "10001", "11110", "10000", "10000"],
    "q": ["00000", "00000", "01111", "10001", "10001", "10001", "01111", "00001", "00001"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "s": ["00000", "00000", "01111", "10000", "01110", "00001", "11110"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    "u": ["00000", "00000", "10001", "10001", "10001", "10011", "01101"],
    "v": ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
    "w": ["00000", "00000", "10001", "10001", "10101", "10101", "01010"],
    "x": ["00000", "00000", "10001", "01010", "00100", "01010", "10001"],
    "y": ["00000", "00000", "10001", "10001", "10001", "10001", "01111", "00001", "01110"],
    "z": ["00000", "00000", "11111", "00010", "00100", "01000", "11111"],
    ".": ["00000", "00000", "00000", "00000", "00000", "01100", "01100"],
    ",": ["00000", "00000", "00000", "00000", "01100", "00100", "01000"],
    "'": ["01100", "00100", "01000", "00000", "00000", "00000", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    "/": ["00000", "00001", "00010", "00100", "01000", "10000", "00000"],
}
FONT_GLYPHS = {**GLYPHS, **LOWER_GLYPHS}
FONT_SCALE = 4
# The atlas of images with their text in them: sprite model id -> (colour, size, text).
LABELLED_ATLAS_ID = 5001
LABELLED_SPRITES = {
    5002: ((230, 200, 40, 255), BUTTON, "BONUS"),    # the menu's yellow button
    5004: ((150, 120, 20, 255), BACKGROUND, None),   # the vault
}
# The 2D world's second atlas: sprite model id -> (colour, size).
WORLD_ATLAS_ID = 4004
WORLD_SPRITES = {
    4001: ((70, 130, 255, 255), (8, 64)),     # the checkpoint's post
    4002: ((250, 250, 250, 255), (40, 24)),   # the kite
    4003: ((60, 60, 60, 255), (16, 60)),      # the gate
    5501: ((110, 30, 60, 255), BACKGROUND),   # the game-over screen
}
# The kite's trail and flag.
TRAIL_SPRITE_ID = 4011
TRAIL = (20, 230, 210, 255)
FLAG_SPRITE_ID = 4012
FLAG_BAND = (220, 30, 60, 255)
SPARK_SPRITE_ID = 4013


def fill(pixels, x0, y0, w, h, color, bordered):
    for y in range(h):
        for x in range(w):
            edge = bordered and (x < 4 or y < 4 or x >= w - 4 or y >= h - 4)
            pixels[y0 + y][x0 + x] = WHITE if edge else color


# The music button's note, in white on its left half (its middle shows the button's colour, which
# tells whether the music plays).
NOTE = ["0000011110",
        "0000111111",
        "0000110011",
        "0000100001",
        "0000100001",
        "0000100001",
        "0000100001",
        "0111100001",
        "1111100001",
        "1111100111",
        "0111001111",
        "0000001111",
        "0000000110"]
NOTE_SCALE = 4
MUSIC_SPRITES = (70, 71)


def draw_glyph(pixels, glyph, left, top):
    for gy, row in enumerate(glyph):
        for gx, bit in enumerate(row):
            if bit != "1":
                continue
            for dy in range(NOTE_SCALE):
                for dx in range(NOTE_SCALE):
                    pixels[top + gy * NOTE_SCALE + dy][left + gx * NOTE_SCALE + dx] = WHITE


def draw_note(pixels, x0, y0, h):
    draw_glyph(pixels, NOTE, x0 + 14, y0 + (h - len(NOTE) * NOTE_SCALE) // 2)


def draw_padlock(pixels, x0, y0, w, h):
    draw_glyph(pixels, PADLOCK, x0 + w - 16 - len(PADLOCK[0]) * NOTE_SCALE, y0 + (h - len(PADLOCK) * NOTE_SCALE) // 2)


def draw_text(pixels, x0, y0, w, h, text):
    """Draws the text in white in the font's design, centred in the rectangle."""
    advance = 5 * FONT_SCALE + 4
    left = x0 + (w - (len(text) * advance - 4)) // 2
    top = y0 + (h - 7 * FONT_SCALE) // 2
    for index, char in enumerate(text):
        for gy, row in enumerate(FONT_GLYPHS.get(char, [])):
            for gx, bit in enumerate(row):
                if bit != "1":
                    continue
                for dy in range(FONT_SCALE):
                    for dx in range(FONT_SCALE):
                        pixels[top + gy * FONT_SCALE + dy][left + index * advance + gx * FONT_SCALE + dx] = WHITE


def write_atlas(atlas_id=ATLAS_ID, sprites=None, width=1024, height=3 * (BUTTON[1] + GAP) + BACKGROUND[1] + GAP):
    sprites = SPRITES if sprites is None else sprites
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    frames = []
    x = y = 0
    row_height = 0
    for sprite_id in sorted(sprites):
        color, (w, h), bordered = sprites[sprite_id][:3]
        if x + w > width:
            x, y = 0, y + row_height + GAP
            row_height = 0
        fill(pixels, x, y, w, h, color, bordered)
        if sprites is SPRITES and sprite_id in MUSIC_SPRITES:
            draw_note(pixels, x, y, h)
        if sprites is EXTRA_SPRITES and sprite_id == LOCKED_SPRITE:
            draw_padlock(pixels, x, y, w, h)
        if len(sprites[sprite_id]) > 3 and sprites[sprite_id][3]:
            draw_text(pixels, x, y, w, h, sprites[sprite_id][3])
        frames.append((f"QKModelSprite_ID{sprite_id}", (x, y, w, h)))
        x += w + GAP
        row_height = max(row_height, h)
    folder = os.path.join(MEDIA, "data", "atlases")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, f"atlas_ID{atlas_id}.png"), width, height, pixels)
    entries = ""
    for name, (fx, fy, w, h) in frames:
        entries += (f"        <key>{name}</key>\n        <dict>\n"
                    f"            <key>frame</key>\n            <string>{{{{{fx},{fy}}},{{{w},{h}}}}}</string>\n"
                    f"            <key>offset</key>\n            <string>{{0,0}}</string>\n"
                    f"            <key>rotated</key>\n            <false/>\n"
                    f"            <key>sourceSize</key>\n            <string>{{{w},{h}}}</string>\n"
                    f"        </dict>\n")
    with open(os.path.join(folder, f"atlas_ID{atlas_id}.plist"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
                '<plist version="1.0">\n<dict>\n    <key>frames</key>\n    <dict>\n' + entries +
                '    </dict>\n    <key>metadata</key>\n    <dict>\n        <key>format</key>\n'
                '        <integer>2</integer>\n        <key>textureFileName</key>\n'
                f'        <string>atlas_ID{atlas_id}.png</string>\n    </dict>\n</dict>\n</plist>\n')


def write_font():
    scale = FONT_SCALE
    cell_w, cell_h = 5 * scale + 4, 9 * scale + 4
    per_row = 10
    chars = sorted(FONT_GLYPHS)
    rows = (len(chars) + per_row - 1) // per_row
    width, height = per_row * cell_w, rows * cell_h
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    lines = []
    for index, char in enumerate(chars):
        cx, cy = (index % per_row) * cell_w, (index // per_row) * cell_h
        for gy, row in enumerate(FONT_GLYPHS[char]):
            for gx, bit in enumerate(row):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            pixels[cy + gy * scale + dy][cx + gx * scale + dx] = WHITE
        lines.append(f"char id={ord(char)} x={cx} y={cy} width={5 * scale} height={len(FONT_GLYPHS[char]) * scale} "
                     f"xoffset=0 yoffset=4 xadvance={5 * scale + 4} page=0 chnl=15")
    lines.append(f"char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance={5 * scale + 4} page=0 chnl=15")
    folder = os.path.join(MEDIA, "data", "fonts")
    os.makedirs(folder, exist_ok=True)
    page = f"QKModelFont_ID{FONT_ID}.png"
    write_png(os.path.join(folder, page), width, height, pixels)
    with open(os.path.join(folder, f"QKModelFont_ID{FONT_ID}.fnt"), "w") as f:
        f.write(f'info face="Sample 5x7" size={7 * scale + 8} bold=0 italic=0 charset="" unicode=1\n'
                f"common lineHeight={7 * scale + 8} base={7 * scale + 4} scaleW={width} scaleH={height} pages=1 "
                f"packed=0\n"
                f'page id=0 file="{page}"\n'
                f"chars count={len(lines)}\n" + "\n".join(lines) + "\n")


def write_sounds():
    clips = os.path.join(HERE, "../../tests/engine/fixtures/audio")
    folder = os.path.join(MEDIA, "data", "sounds")
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(os.path.join(clips, "blip.mp3"), os.path.join(folder, "QKModelSound_ID6.mp3"))
    shutil.copyfile(os.path.join(clips, "tune.mp3"), os.path.join(folder, "QKModelSound_ID8.mp3"))


def write_light_map():
    size = 64
    half = (size - 1) / 2.0
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            distance = ((x - half) ** 2 + (y - half) ** 2) ** 0.5 / half
            level = int(round(255 * max(0.0, 1.0 - distance)))
            # Premultiplied: the glow adds light as it fades.
            row.append((level, level, level, level))
        pixels.append(row)
    folder = os.path.join(MEDIA, "data", "fx")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, "lightMap.png"), size, size, pixels)


# The runner's track: orange, a darker band across every tile, white along both edges.
TRACK_SPRITE_ID = 1206
TRACK = (235, 120, 30, 255)
TRACK_BAND = (150, 60, 20, 255)


def write_track_texture():
    size = 64
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            if x < 4 or x >= size - 4:
                row.append(WHITE)
            elif y < 8:
                row.append(TRACK_BAND)
            else:
                row.append(TRACK)
        pixels.append(row)
    folder = os.path.join(MEDIA, "data", "images")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, f"QKModelSprite_ID{TRACK_SPRITE_ID}.png"), size, size, pixels)


def write_world_media():
    write_atlas(WORLD_ATLAS_ID, {key: (color, size, False) for key, (color, size) in WORLD_SPRITES.items()}, 256, 80)
    folder = os.path.join(MEDIA, "data", "images")
    os.makedirs(folder, exist_ok=True)
    write_png(os.path.join(folder, f"QKModelSprite_ID{TRAIL_SPRITE_ID}.png"), 32, 8, [[TRAIL] * 32 for _ in range(8)])
    flag = [[FLAG_BAND if 5 <= y < 11 else WHITE] * 32 for y in range(16)]
    write_png(os.path.join(folder, f"QKModelSprite_ID{FLAG_SPRITE_ID}.png"), 32, 16, flag)
    spark = []
    for y in range(16):
        row = []
        for x in range(16):
            level = int(round(255 * max(0.0, 1.0 - ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5 / 7.5)))
            row.append((level, level, level, level))
        spark.append(row)
    write_png(os.path.join(folder, f"QKModelSprite_ID{SPARK_SPRITE_ID}.png"), 16, 16, spark)
    folder = os.path.join(MEDIA, "data", "shaders")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "WaterReflection.fsh"), "w") as f:
        f.write("varying vec4 v_fragmentColor;\nvarying vec2 v_texCoord;\nuniform vec4 u_shadeColor;\n"
                "void main() { gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_shadeColor; }\n")


def write_loading_picture():
    width, height = 1136, 640
    pixels = [[LOADING] * width for _ in range(height)]
    # A lighter band across the middle.
    for y in range(300, 340):
        pixels[y] = [(240, 170, 90, 255)] * width
    os.makedirs(MEDIA, exist_ok=True)
    write_png(os.path.join(MEDIA, "Default.png"), width, height, pixels)


if __name__ == "__main__":
    write_atlas()
    write_atlas(EXTRA_ATLAS_ID, EXTRA_SPRITES)
    write_atlas(LABELLED_ATLAS_ID, {key: (color, size, size == BUTTON, text)
                                    for key, (color, size, text) in LABELLED_SPRITES.items()}, 512, BUTTON[1])
    write_font()
    write_sounds()
    write_light_map()
    write_track_texture()
    write_world_media()
    write_loading_picture()
