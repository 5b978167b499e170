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

# Seeds not made here (inputs that found faults) stay.
"$qkpack" build "$example" "$work/folder" --folder
for pack in Keys QKModelGeneralSettings.0.attributes QKModelGeneralSettings.0.connections \
            QKModelScreenStart.0.attributes QKModelScreenStart.0.connections QKModelAdNetwork.0.attributes; do
  cp "$work/folder/data/$pack.pack" "corpus/pack/$pack.pack"
done
cat "$work/folder/data/QKModelFont.0.attributes.pack" "$work/folder/data/QKModelSound.0.attributes.pack" \
  > corpus/pack/two-objects.pack

for encryption in none pkware; do
  "$qkpack" build "$example" "$work/$encryption" --encryption "$encryption"
  cp "$work/$encryption/data/data.pkg" "corpus/package/example-$encryption.pkg"
done
# AES costs a key derivation per entry: one small project only.
echo '{"models": [{"id": 1, "class": "QKModelGeneralSettings", "attributes": {"User ID": "7"}}]}' > "$work/one.json"
"$qkpack" build "$work/one.json" "$work/aes" --encryption aes
cp "$work/aes/data/data.pkg" corpus/package/settings-aes.pkg

# Seeds of the package target's own zipping (see QKPackageFuzzer.cpp): a mode byte, then the
# pack files framed, for each encryption; the AES one with the general settings only.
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
frame 1 corpus/package/packs-none.bin "$work/folder/data/"*.pack
frame 2 corpus/package/packs-pkware.bin "$work/folder/data/"*.pack
"$qkpack" build "$work/one.json" "$work/one" --folder
frame 3 corpus/package/packs-aes.bin "$work/one/data/"*.pack
