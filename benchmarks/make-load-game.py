#!/usr/bin/env python3
"""Makes the load benchmark's game: 10,000 models (the general settings, then screens that
each hold eight labels, with fonts and sounds between them), built with qkpack into four game
folders under OUTDIR: aes/, pkware/, none/ (data/data.pkg with that encryption) and folder/
(the loose packs of data/).

    benchmarks/make-load-game.py build/tools/qkpack/qkpack OUTDIR [--models N]
"""
import argparse
import json
import os
import subprocess
import sys

LABELS_PER_SCREEN = 8


def describe(model_count):
    models = [{"id": 1, "class": "QKModelGeneralSettings",
               "attributes": {"Application Name": "Load benchmark", "Last ID": model_count,
                              "User ID": "20240117", "Version Number": "1.0"}}]
    screen = None
    while len(models) < model_count:
        model_id = len(models) + 1
        if screen is None or len(screen["children"]) == LABELS_PER_SCREEN:
            class_name = "QKModelScreen"
        elif len(models) % 5 == 0:
            class_name = "QKModelFont" if len(models) % 2 else "QKModelSound"
        else:
            class_name = "QKModelObjectLabel"
        model = {"id": model_id, "class": class_name,
                 "attributes": {"Name": "%s %d" % (class_name, len(models))}}
        if class_name == "QKModelScreen":
            model["children"] = []
            screen = model
        elif class_name == "QKModelObjectLabel":
            model["attributes"]["Text"] = "Label %d" % model_id
            model["attributes"]["Position"] = [float(model_id % 1136), float(model_id % 640)]
            screen["children"].append(model_id)
        models.append(model)
    return {"models": models}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("qkpack")
    parser.add_argument("outdir")
    parser.add_argument("--models", type=int, default=10000)
    args = parser.parse_args()

    os.makedirs(args.outdir, exist_ok=True)
    description = os.path.join(args.outdir, "game.json")
    with open(description, "w") as out:
        json.dump(describe(args.models), out)
    builds = [("aes", ["--encryption", "aes"]), ("pkware", ["--encryption", "pkware"]),
              ("none", ["--encryption", "none"]), ("folder", ["--folder"])]
    for name, options in builds:
        subprocess.run([args.qkpack, "build", description, os.path.join(args.outdir, name)] + options, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
