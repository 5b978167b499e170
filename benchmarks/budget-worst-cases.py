#!/usr/bin/env python3
"""The worst games that stay within the load's budget (cmake/QKBuildSettings.cmake), loaded
by `qkpack load` as the player loads them: wall time and peak memory of each, and one game
just past each limit, which must fail naming it.

    benchmarks/budget-worst-cases.py BUILDDIR [--models N] [--bytes N] [--pack-bytes N]

BUILDDIR is a release build with the tools (build/). The limits default to the build
settings' defaults; pass others when the build sets others.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ID_KEY = 42  # the fixed key ids, which hold whatever "Keys.pack" lists
CLASS_NAME_KEY = 33


def text(value):
    data = value.encode()
    return (bytes([0xa0 | len(data)]) if len(data) < 32 else b"\xdb" + struct.pack(">I", len(data))) + data


def model_map(model_id, class_name):
    return b"\x82" + bytes([ID_KEY]) + b"\xce" + struct.pack(">I", model_id) + bytes([CLASS_NAME_KEY]) + text(class_name)


def base_game(qkpack, folder):
    """A game of the general settings alone, as loose packs: the scrambled "Keys.pack" is the
    tool's."""
    description = os.path.join(folder, "game.json")
    with open(description, "w") as out:
        out.write('{"models": [{"id": 1, "class": "QKModelGeneralSettings", "attributes": {"User ID": "7", '
                  '"Last ID": 1}}]}')
    subprocess.run([qkpack, "build", description, folder, "--folder"], check=True)
    return os.path.join(folder, "data")


def many_models(data, count):
    # Screens: the model class with the most attributes of those the loading screen needs.
    with open(os.path.join(data, "QKModelScreen.0.attributes.pack"), "wb") as out:
        for model_id in range(count):
            out.write(model_map(1000 + model_id, "QKModelScreen"))


def large_packs(data, total, pack_bytes):
    # Packs of one model each whose "Class Name" is a long text: read, unpacked and dropped.
    index = 0
    while total >= 64:
        size = min(total, pack_bytes)
        name_size = size - 13  # behind the map's header, its id and the text's header
        body = b"\x82" + bytes([ID_KEY]) + b"\xce" + struct.pack(">I", 1000 + index) + bytes([CLASS_NAME_KEY])
        body += b"\xdb" + struct.pack(">I", name_size) + b"x" * name_size
        with open(os.path.join(data, "QKModelFont.%d.attributes.pack" % index), "wb") as out:
            out.write(body)
        total -= len(body)
        index += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--models", type=int, default=250000)
    parser.add_argument("--bytes", type=int, default=268435456)
    parser.add_argument("--pack-bytes", type=int, default=67108864)
    args = parser.parse_args()
    qkpack = os.path.join(args.build, "tools/qkpack/qkpack")
    time_tool = shutil.which("time") or "/usr/bin/time"

    cases = [
        ("models at the limit", lambda d, f: many_models(d, args.models - 1), True),
        ("models past the limit", lambda d, f: many_models(d, args.models), False),
        ("bytes at the limit", lambda d, f: large_packs(d, args.bytes - 4096, args.pack_bytes), True),
        ("bytes past the limit", lambda d, f: large_packs(d, args.bytes + 1, args.pack_bytes), False),
    ]
    scratch = tempfile.mkdtemp(prefix="qk-budget-")
    try:
        print("| game | exit | wall | peak memory | failure |")
        print("|---|---|---|---|---|")
        for name, make, passes in cases:
            folder = os.path.join(scratch, name.replace(" ", "-"))
            os.makedirs(folder)
            make(base_game(qkpack, folder), folder)
            start = time.perf_counter()
            result = subprocess.run([time_tool, "-f", "%M", qkpack, "load", folder], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            seconds = time.perf_counter() - start
            lines = result.stderr.decode().strip().splitlines()
            peak_mb = int(lines[-1]) / 1024.0
            failures = [line for line in lines if "load failed" in line]
            last = failures[-1] if failures else ""
            print("| %s | %d | %.2f s | %.0f MB | %s |" % (name, result.returncode, seconds, peak_mb, last), flush=True)
            if (result.returncode == 0) != passes:
                sys.exit("%s: unexpected exit status %d" % (name, result.returncode))
            if not passes and "Load limit reached" not in last:
                sys.exit("%s: the load failed without naming the limit: %s" % (name, last or "no failure line"))
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
