#!/usr/bin/env python3
"""Checks every `#include "..."` under src/ against the order of the layers.

A file may include headers of its own layer and of the layers below it; inside the engine the
same holds for its modules. Prints each include that points up (or to a folder no layer owns)
with its file and line, and exits 1 when there is one. Run by the test command.
"""
import pathlib
import re
import sys

# Bottom up. A folder is a layer; the longest folder that holds a file names its layer.
LAYERS = [
    "base",
    "engine",
    "model",
    "package",
    "models",
    "script/host",
    "app",
    "screens",
    "world2d",
    "world3d",
    "components",
    "scriptclasses",
    "player",
]

# The engine's modules, bottom up.
ENGINE_MODULES = [
    "math",
    "base",
    "platform",
    "core",
    "renderer",
    "audio",
    "2d",
    "3d",
    "events",
    "ui",
    "director",
]

# Headers of our own build that every layer may read.
GENERATED = {"QKBuildSettings.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    """The index of the layer that holds `path` (relative to src/), or None."""
    best = None
    for index, folder in enumerate(LAYERS):
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(LAYERS[best]):
                best = index
    return best


def engine_module_of(path):
    parts = path.split("/")
    if len(parts) < 3 or parts[0] != "engine" or parts[1] not in ENGINE_MODULES:
        return None
    return ENGINE_MODULES.index(parts[1])


def main():
    root = pathlib.Path(__file__).resolve().parent.parent / "src"
    problems = []
    for source in sorted(root.rglob("*")):
        if source.suffix not in (".h", ".cpp", ".inl") or not source.is_file():
            continue
        relative = source.relative_to(root).as_posix()
        own_layer = layer_of(relative)
        if own_layer is None:
            problems.append(f"src/{relative}: the file is in no layer's folder")
            continue
        own_module = engine_module_of(relative)
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if target in GENERATED:
                continue
            where = f"src/{relative}:{number}: {line.strip()}"
            target_layer = layer_of(target)
            if target_layer is None:
                problems.append(f"{where}  (no layer holds {target})")
            elif target_layer > own_layer:
                problems.append(f"{where}  ({LAYERS[own_layer]} may not include {LAYERS[target_layer]})")
            elif target_layer == own_layer and LAYERS[own_layer] == "engine":
                target_module = engine_module_of(target)
                if own_module is None or target_module is None:
                    problems.append(f"{where}  (an engine file outside the engine's modules)")
                elif target_module > own_module:
                    problems.append(
                        f"{where}  (engine/{ENGINE_MODULES[own_module]} may not include "
                        f"engine/{ENGINE_MODULES[target_module]})")
    if problems:
        print("Includes that point up the layers:")
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
