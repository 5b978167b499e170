#!/usr/bin/env bash
# Makes the seed corpus of the fuzz targets with the package tool of the normal build
# (build/tools/qkpack/qkpack) from the sample game. Run again after changing it;
# the seeds are committed. They are made with the default build settings; with others they
# still serve as seeds, only the loading fails sooner.
set -euo pipefail
cd "$(dirname "$0")"
qkpack=${QKPACK:-../../build/tools/qkpack/qkpack}
example=../../samples/sample-game/game.json
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sound target's ProTracker modules: small songs of 4 and 8 channels whose patterns use
# the effects the check reads (jumps back and forward, breaks, pattern loops, row delays,
# speeds and tempos), each with a sample of 32 bytes.
python3 - corpus/sound <<'PYTHON'
import struct, sys
folder = sys.argv[1]
def module(name, tag, channels, orders, cells):
    """cells: (pattern, row, channel, effect, value); every pattern starts a note on row 0."""
    out = name.encode()[:20].ljust(20, b"\0")
    out += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", 16, 0, 64, 0, 1)
    for _ in range(30):
        out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([len(orders), 0x7F]) + bytes(orders + [0] * (128 - len(orders))) + tag
    patterns = bytearray(64 * channels * 4 * (max(orders) + 1))
    for pattern in range(max(orders) + 1):
        at = pattern * 64 * channels * 4
        patterns[at:at + 4] = bytes([0x10, 214, 0, 0])  # sample 1, C-3
    for pattern, row, channel, effect, value in cells:
        at = ((pattern * 64 + row) * channels + channel) * 4
        patterns[at + 2:at + 4] = bytes([effect, value])
    out += bytes(patterns) + bytes((96 if i % 8 < 4 else 160) for i in range(32))
    open(f"{folder}/{name}.mod", "wb").write(out)
module("mod-4ch-song", b"M.K.", 4, [0, 1, 0], [(0, 1, 1, 0xF, 0x03), (1, 1, 2, 0xF, 0x96)])
module("mod-8ch-song", b"8CHN", 8, [0, 1], [(0, 0, 5, 0xF, 0x02), (1, 63, 7, 0xC, 0x20)])
module("mod-12ch-song", b"12CH", 12, [0], [(0, 2, 11, 0xF, 0x7D)])
module("mod-jump-back-to-start", b"M.K.", 4, [0], [(0, 63, 3, 0xB, 0x00)])
module("mod-intro-then-loop", b"M.K.", 4, [0, 1], [(1, 63, 0, 0xB, 0x01)])
module("mod-jump-back-with-break", b"FLT4", 4, [0, 1, 2], [(2, 40, 1, 0xB, 0x01), (2, 40, 2, 0xD, 0x16)])
module("mod-jump-forward-with-break", b"M!K!", 4, [0, 1, 2, 1], [(0, 10, 0, 0xB, 0x02), (0, 10, 1, 0xD, 0x32)])
module("mod-jump-past-the-end", b"M.K.", 4, [0, 1], [(1, 20, 0, 0xB, 0x7F)])
module("mod-pattern-break", b"4CHN", 4, [0, 1], [(0, 8, 2, 0xD, 0x10)])
module("mod-pattern-loop-and-delay", b"M.K.", 4, [0], [(0, 4, 0, 0xE, 0x60), (0, 12, 0, 0xE, 0x63), (0, 20, 1, 0xE, 0xE4)])
module("mod-speed-and-tempo", b"FLT8", 8, [0, 0], [(0, 1, 0, 0xF, 0x20), (0, 2, 1, 0xF, 0x21), (0, 3, 2, 0xF, 0x00), (0, 4, 3, 0xF, 0x1F)])
# Files the module decoder reads otherwise than their tag says: "M.K." with patterns of 8
# channels and nothing after the samples (the "WOW" layout: 8 channels, the jump back in the
# sixth), a tag the decoder does not know (a 15-sample Soundtracker module to it), an XM header
# over a ProTracker module, and a MIDI file holding a tag (the mixer's MIDI decoder takes it).
module("mod-wow-layout", b"M.K.", 8, [0], [(0, 63, 5, 0xB, 0x00)])
module("mod-soundtracker-04ch", b"04CH", 4, [0], [(0, 63, 3, 0xB, 0x00)])
module("xm-header-over-a-mod", b"M.K.", 4, [0], [(0, 63, 3, 0xB, 0x00)])
module("midi-holding-a-mod-tag", b"M.K.", 4, [0], [])
for name, head in (("xm-header-over-a-mod", b"Extended Module: "), ("midi-holding-a-mod-tag", b"MThd\0\0\0\6\0\0\0\1\0\x60")):
    path = f"{folder}/{name}.mod"
    data = open(path, "rb").read()
    open(path, "wb").write(head + data[len(head):])
PYTHON
# Modules the decoder reads by its own rules: "FLT8" stored as halves of 4 channels (the song
# naming halves 0 and 2), "M&K!" with a title in Latin-1, "FA08" (a tag it does not know, read as
# a 15-sample Soundtracker module) and a Soundtracker module without a tag. Then WAV and AIFF
# files whose sound comes after 6000 empty chunks (the check reads them a window at a time), and
# AIFF and AIFF-C files of the samples the player converts as effects, in the tools' spellings.
python3 - corpus/sound <<'PYTHON'
import math, struct, sys
folder = sys.argv[1]
def write(name, data):
    open(f"{folder}/{name}", "wb").write(data)
def module(tag, channels, orders, positions=None, samples=31, empty_loop=1, sample_words=16, title=b"square"):
    out = title.ljust(20, b"\0")
    out += bytes(22) + struct.pack(">HBBHH", sample_words, 0, 64, 0, 1)
    for _ in range(samples - 1):
        out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, empty_loop)
    out += bytes([len(orders) if positions is None else positions, 0x7F]) + bytes(orders + [0] * (128 - len(orders)))
    out += tag
    count = max(orders) + 1
    pattern = bytearray(64 * channels * 4)
    pattern[0:4] = bytes([0x10, 214, 0, 0])
    pattern[channels * 4:channels * 4 + 4] = bytes([0, 0, 0xF, 1])
    return out + bytes(pattern) * count, bytes((96 if i % 8 < 4 else 160) for i in range(sample_words * 2))
patterns, sample = module(b"FLT8", 4, [0, 2], sample_words=1000)
write("mod-flt8-halves.mod", patterns + bytes(1024) + sample)
write("mod-m-and-k-latin1-title.mod", b"".join(module(b"M&K!", 4, [0], title=b"Caf\xe9")))
write("mod-fa08-read-as-soundtracker.mod", b"".join(module(b"FA08", 8, [0], empty_loop=0)))
write("mod-soundtracker-15-samples.mod", b"".join(module(b"", 4, [0], samples=15)))
def chunk(tag, body, pack="<I"):
    return tag + struct.pack(pack, len(body)) + body + (b"\0" if len(body) % 2 else b"")
fmt = chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8))
body = b"WAVE" + fmt + b"junk\0\0\0\0" * 6000 + chunk(b"data", bytes([128]) * 800)
write("wav-after-6000-chunks.wav", b"RIFF" + struct.pack("<I", len(body)) + body)
def extended(rate):
    exponent = math.frexp(rate)[1]
    return struct.pack(">HQ", exponent - 1 + 16383, int(math.ldexp(math.frexp(rate)[0], 64)))
def aiff(bits, frames, samples, compression=None, channels=1, chunks=0):
    common = struct.pack(">HIH", channels, frames, bits) + extended(8000)
    body = b"AIFF"
    if compression is not None:
        common += compression + b"\0\0"
        body = b"AIFC" + chunk(b"FVER", struct.pack(">I", 0xA2805140), ">I")
    body += chunk(b"COMM", common, ">I") + b"APPL\0\0\0\0" * chunks
    body += chunk(b"SSND", struct.pack(">II", 0, 0) + samples, ">I")
    return b"FORM" + struct.pack(">I", len(body)) + body
ramp = lambda count, width: b"".join(((i * 2654435761) & ((1 << (8 * width)) - 1)).to_bytes(width, "big") for i in range(count))
write("aiff-after-6000-chunks.aiff", aiff(8, 400, ramp(400, 1), chunks=6000))
write("aiff-s24-8k.aiff", aiff(24, 200, ramp(200, 3)))
write("aiff-s32-stereo-8k.aiff", aiff(32, 100, ramp(200, 4), channels=2))
write("aiff-f64-8k.aiff", aiff(64, 100, struct.pack(">100d", *[math.sin(i / 5) for i in range(100)])))
write("aifc-sowt-s16-8k.aifc", aiff(16, 200, ramp(200, 2), b"sowt"))
write("aifc-sowt-s24-8k.aifc", aiff(24, 200, ramp(200, 3), b"sowt"))
write("aifc-fl32-8k.aifc", aiff(32, 100, struct.pack(">100f", *[math.sin(i / 5) for i in range(100)]), b"fl32"))
write("aifc-alaw-8k.aifc", aiff(8, 200, ramp(200, 1), b"alaw"))
write("aifc-raw-u8-8k.aifc", aiff(8, 200, ramp(200, 1), b"raw "))
write("aifc-twos-s16-8k.aifc", aiff(16, 200, ramp(200, 2), b"twos"))
write("aifc-in24-8k.aifc", aiff(24, 200, ramp(200, 3), b"in24"))
write("aifc-fl64-capitals-nan-8k.aifc", aiff(64, 100, struct.pack(">100d", *[math.nan if i % 10 == 5 else math.sin(i / 5) for i in range(100)]), b"FL64"))
write("aifc-ulaw-declared-16-bit-8k.aifc", aiff(16, 200, ramp(200, 1), b"ulaw"))
PYTHON
# Modules of the other formats the module decoder reads, each of one pattern of 4 channels and a
# sample of 2000 bytes: XM (and one jumping back to its start on its last row, which plays for
# ever), S3M and IT, an XM packed by MMCMP and one in an Unreal package; and an IT whose 239
# samples share one header that asks for 16,000,000 frames (the module check refuses it for the
# memory the decoder would take), and an Unreal package whose name table lies a gigabyte on (the
# decoder's reader ends with SIGSEGV). tests/support/SoundFileBytes.h makes the same for the tests.
python3 - corpus/sound <<'PYTHON'
import struct, sys
folder = sys.argv[1]
def write(name, data):
    open(f"{folder}/{name}", "wb").write(data)
def square(high, low):
    return bytes((high if (i // 20) % 2 else low) for i in range(2000))
def xm(speed=3, jump_back=False):
    out = b"Extended Module: " + b"square".ljust(20, b"\0") + b"\x1a" + b"qk".ljust(20, b"\0") + struct.pack("<H", 0x0104)
    out += struct.pack("<IHHHHHHHH", 276, 1, 0, 4, 1, 1, 0, speed, 125) + bytes(256)
    cells = []
    for row in range(64):
        for channel in range(4):
            if row == 0 and channel == 0:
                cells.append(bytes([49, 1, 0, 0, 0]))
            elif row == 0 and channel == 1:
                cells.append(bytes([0x98, 0x0F, speed]))
            elif row == 63 and channel == 2 and jump_back:
                cells.append(bytes([0x98, 0x0B, 0]))
            else:
                cells.append(b"\x80")
    rows = b"".join(cells)
    out += struct.pack("<IBHH", 9, 0, 64, len(rows)) + rows
    out += struct.pack("<I", 263) + b"square".ljust(22, b"\0") + bytes([0]) + struct.pack("<HI", 1, 40) + bytes(230)
    samples = square(100, 156)
    out += struct.pack("<IIIBbBBbB", len(samples), 0, 0, 64, 0, 0, 128, 0, 0) + b"square".ljust(22, b"\0")
    previous = 0
    for sample in samples:
        out += bytes([(sample - previous) & 0xFF])
        previous = sample
    return out
def s3m(speed=3):
    out = b"square".ljust(28, b"\0") + b"\x1a\x10\0\0" + struct.pack("<HHHHHH", 2, 1, 1, 0, 0x1320, 2) + b"SCRM"
    out += bytes([64, speed, 125, 0xB0, 0, 0]) + bytes(10) + bytes([0, 8, 1, 9]) + bytes([255] * 28)
    out += bytes([0, 255]) + struct.pack("<HH", 0x70 // 16, 0xC0 // 16)
    out = out.ljust(0x70, b"\0")
    out += bytes([1]) + b"square.smp".ljust(12, b"\0") + bytes([0]) + struct.pack("<HIIIBBBBI", 0x500 // 16, 2000, 0, 0, 64, 0, 0, 0, 8363)
    out += bytes(12) + b"square".ljust(28, b"\0") + b"SCRS"
    out = out.ljust(0xC0, b"\0")
    rows = bytes([0x20, 0x40, 1, 0x81, 1, speed, 0]) + bytes(63)
    out = (out + struct.pack("<H", len(rows)) + rows).ljust(0x500, b"\0")
    return out + square(228, 28) + bytes(16)
def it(speed=3, samples=1, frames=2000):
    out = b"IMPM" + b"square".ljust(26, b"\0") + struct.pack("<HHHHHHHHH", 0, 2, 0, samples, 1, 0x214, 0x214, 9, 0)
    out += bytes([128, 48, speed, 125, 128, 0]) + struct.pack("<HII", 0, 0, 0) + bytes([32] * 64) + bytes([64] * 64)
    sample_at = 192 + 2 + 4 * samples + 4
    rows = bytes([0x81, 0x0B, 60, 1, 1, speed, 0]) + bytes(63)
    samples_at = sample_at + 80 + 8 + len(rows)
    out += bytes([0, 255]) + struct.pack("<I", sample_at) * samples + struct.pack("<I", sample_at + 80)
    out += b"IMPS" + b"square.smp".ljust(12, b"\0") + bytes([0, 64, 1, 64]) + b"square".ljust(26, b"\0") + bytes([1, 32])
    out += struct.pack("<IIIIIIII", frames, 0, 0, 8363, 0, 0, samples_at, 0)
    return out + struct.pack("<HHI", len(rows), 64, 0) + rows + square(100, 156)
def mmcmp(module):
    size = len(module)
    return (b"ziRCONia" + struct.pack("<HHHIIBBI", 14, 0x1310, 1, size + 16, 24, 0, 0, 28)
            + struct.pack("<IIIHHHHII", size, size, 0, 1, 0, 0, 0, 0, size) + module)
def index(value):
    out = bytearray([value & 0x3F])
    value >>= 6
    if value:
        out[0] |= 0x40
    while value:
        out.append((value & 0x7F) | (0x80 if value > 0x7F else 0))
        value >>= 7
    return bytes(out)
def umx(module, kind=b"XM"):
    serial = b"\0\0" + index(len(module)) + module
    body = bytearray(0x40) + serial
    names_at = len(body)
    body += kind + bytes(5)
    body = body.ljust(0x800 - 0x40, b"\0")
    export_at = len(body)
    body += index(0) + index(0) + bytes(4) + index(0) + bytes(4) + index(len(serial)) + index(0x40)
    body = body.ljust(export_at + 0x40, b"\0")
    body[0:36] = struct.pack("<IiIiiiiii", 0x9E2A83C1, 61, 0, 1, names_at, 1, export_at, 0, names_at)
    return bytes(body)
write("xm-song.xm", xm())
write("xm-jump-back-to-start.xm", xm(jump_back=True))
write("s3m-song.s3m", s3m())
write("it-song.it", it())
write("mmcmp-packing-an-xm.mmcmp", mmcmp(xm()))
write("umx-holding-an-xm.umx", umx(xm()))
write("it-samples-asking-for-gigabytes.it", it(samples=239, frames=16000000))
package = bytearray(umx(xm()))
package[16:20] = struct.pack("<I", 0x40000BA2)
write("umx-name-table-a-gigabyte-on.umx", bytes(package))
PYTHON
# An Ogg longer than the target's bound of a second of decoded sound (3 s, 3.5 KB).
sox -q -n -r 8000 -c 1 -C -1 corpus/sound/ogg-past-the-bound-8k.ogg synth 3 sine 300-900

# The script target's seeds (tests/fuzz/QKScriptShapeFuzzer.cpp: a byte pair a statement, the
# first byte's remainder by the count of statements picks it and its top bit keeps its value,
# the second byte's remainder by 24 its size, 2^(4 + it) bytes). Each statement at sizes that
# fit and sizes past the bound of 8 MiB (refused while the engine is at work), once alone and
# once beside 7 MiB kept, where a refusal lands at the edge of what fits. Keep the names in the
# order of the target's table.
python3 - corpus/script_shapes <<'PYTHON'
import os, sys
folder = sys.argv[1]
shapes = ["string-search", "uint8array", "arraybuffer", "float64array-fill", "array-fill", "array-from",
          "stringify-string", "stringify-escapes", "parse-numbers", "split-chars", "map", "set-of-objects",
          "object-properties", "replace-regexp", "split-join", "function-compile", "fromcharcode-apply",
          "map-sort", "concat", "typed-slice", "encode-uri", "normalize", "array-join", "buffers-in-array",
          "object-keys", "weakmap-of-a-buffer", "promise-all", "async-repeat", "dataview", "reverse",
          "pad-end", "weakmap-kept-keys", "weakmap-dropped-keys", "typed-set", "float64-set", "parse-nested",
          "eval-expression"]
def pair(shape, power, kept=False):
    return bytes([shape + (4 * len(shapes) if kept else 0), power - 4])
os.makedirs(folder, exist_ok=True)
for index, name in enumerate(shapes):
    alone = pair(index, 16, True) + b"".join(pair(index, power) for power in (10, 14, 18, 20, 22, 24))
    beside = pair(1, 22, True) + pair(1, 21, True) + pair(1, 20, True)
    beside += b"".join(pair(index, power) for power in (18, 20, 21, 22)) + pair(index, 20, True)
    for kind, data in (("alone", alone), ("beside-kept", beside)):
        open(f"{folder}/{index:02}-{name}-{kind}.bin", "wb").write(data)
PYTHON

# Seeds not made here (inputs that found faults) stay.
"$qkpack" build "$example" "$work/folder" --folder
for pack in Keys QKModelGeneralSettings.0.attributes QKModelGeneralSettings.0.connections \
            QKModelScreenStart.0.attributes QKModelScreenStart.0.connections QKModelAdNetwork.0.attributes; do
  cp "$work/folder/data/$pack.pack" "corpus/pack/$pack.pack"
done
cat "$work/folder/data/QKModelFont.0.attributes.pack" "$work/folder/data/QKModelSound.0.attributes.pack" \
  > corpus/pack/two-objects.pack

# The package target loads a whole project per input, so an input costs about what its models
# cost: its seeds are small projects. Each holds the sample game's general settings and a few
# classes (for each, the sample's model of that class with the most in it, and the models it
# refers to); together they hold every class of the sample game and, with their defaults,
# every other class of the registry. A seed of the whole sample game loaded in 10-20 ms
# under the sanitizers, one of these in 1-3 ms.
rm -f corpus/package/example-*.pkg corpus/package/packs-*.bin corpus/package/settings-aes.pkg
grep -ho 'registerModelClass<[A-Za-z0-9]*>' -r ../../src/models | sed 's/.*<//; s/>//' | sort -u > "$work/classes"
python3 - "$example" "$work/classes" "$work" <<'PYTHON'
import json, sys
example, classes, work = sys.argv[1], sys.argv[2], sys.argv[3]
models = json.load(open(example))["models"]
by_id = {model["id"]: model for model in models}
def weight(model):
    return (len(model.get("attributes", {})) + 2 * len(model.get("children", []))
            + 4 * sum(len(model.get(key, {})) for key in ("connections", "entries", "connectionEntries")))
chosen = {}
for model in models:
    if model["class"] not in chosen or weight(model) > weight(chosen[model["class"]]):
        chosen[model["class"]] = model
settings = chosen.pop("QKModelGeneralSettings")
def write(name, ids):
    # A connection's target must be there (a port may exist only while it is connected), and
    # so must a model that an attribute names by its id.
    grown = True
    while grown:
        targets = {t[0] for i in ids for ts in by_id[i].get("connections", {}).values() for t in ts}
        targets |= {v for i in ids for v in by_id[i].get("attributes", {}).values() if type(v) is int and v in by_id}
        grown = not targets <= ids
        ids |= targets
    kept = [dict(model) for model in models if model["id"] in ids]
    for model in kept:
        if "children" in model:
            model["children"] = [child for child in model["children"] if child in ids]
    json.dump({"models": kept}, open(f"{work}/{name}.json", "w"))
sample = list(chosen)
for group in range(0, len(sample), 6):
    write(f"sample-{group // 6:02}", {settings["id"]} | {chosen[name]["id"] for name in sample[group:group + 6]})
# The classes the sample game lacks, with their defaults (ids above the sample's), but for an
# asset's empty collision group, which reading the asset refuses.
others = [name for name in open(classes).read().split() if name not in chosen and name != "QKModelGeneralSettings"]
for group in range(0, len(others), 10):
    extra = [{"id": 100000 + group + i, "class": name} for i, name in enumerate(others[group:group + 10])]
    for model in extra:
        if model["class"] in ("QKModelAsset", "QKModelAssetActor"):
            model["attributes"] = {"Collision Group": "0"}
    alone = {key: value for key, value in settings.items() if key != "children"}
    json.dump({"models": [alone] + extra}, open(f"{work}/defaults-{group // 10:02}.json", "w"))
PYTHON

# Seeds of the package target's own zipping (see QKPackageFuzzer.cpp): a mode byte, then the
# pack files framed.
frame() {  # MODE OUTPUT FILE...
  python3 - "$@" <<'PYTHON'
import os, struct, sys
mode, output, files = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
with open(output, "wb") as out:
    out.write(bytes([mode]))
    for path in files:
        name = os.path.basename(path).encode()
        data = open(path, "rb").read()
        out.write(bytes([len(name)]) + name + struct.pack("<I", len(data)) + data)
PYTHON
}
for description in "$work"/sample-*.json "$work"/defaults-*.json; do
  name=$(basename "$description" .json)
  "$qkpack" build "$description" "$work/$name" --folder
  frame 1 "corpus/package/packs-$name.bin" "$work/$name/data/"*.pack
done
# The other archive paths: from the project with the loading screen, packages as stored
# (deflated, without and with traditional encryption) and traditional encryption through the
# target's zipping.
for encryption in none pkware; do
  "$qkpack" build "$work/sample-00.json" "$work/$encryption" --encryption "$encryption"
  cp "$work/$encryption/data/data.pkg" "corpus/package/example-$encryption.pkg"
done
frame 2 corpus/package/packs-pkware.bin "$work/sample-00/data/"*.pack
# WinZip AES: a package as stored, whose every entry has its own salt (a mutated salt costs a
# key derivation of 1-2 ms), with the general settings alone; and through the target's zipping
# (whose entries share a salt, derived once for the run) with a start screen and a font as
# well: the two packs of a pass after the general settings' have their keys derived ahead of
# the walk, on a thread of the reader's (about 3 ms an input under the sanitizers).
echo '{"models": [{"id": 1, "class": "QKModelGeneralSettings", "attributes": {"User ID": "7"}}]}' > "$work/one.json"
"$qkpack" build "$work/one.json" "$work/aes" --encryption aes
cp "$work/aes/data/data.pkg" corpus/package/settings-aes.pkg
echo '{"models": [{"id": 1, "class": "QKModelGeneralSettings", "attributes": {"User ID": "7"}},
                  {"id": 2, "class": "QKModelScreenStart", "attributes": {"Name": "Start"}},
                  {"id": 3, "class": "QKModelFont", "attributes": {"Name": "Font"}}]}' > "$work/three.json"
"$qkpack" build "$work/three.json" "$work/three" --folder
frame 3 corpus/package/packs-aes.bin "$work/three/data/"*.pack
