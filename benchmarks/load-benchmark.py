#!/usr/bin/env python3
"""The load benchmark: a game of 10,000 models loaded whole by `qkpack load` (the player's
loading, both passes, every step) against `qk_raw_load` (every pack unzipped and
msgpack-unpacked with the same password, nothing built), as whole processes, in each of the
four ways a game is stored: packages without encryption, with traditional encryption and
with WinZip AES-256, and loose packs.

Runs alternate between the two programs (paired runs); the table gives the medians of wall
time and the median of the pairs' ratios, and each program's largest peak memory.

    benchmarks/load-benchmark.py BUILDDIR [--runs N] [--aes-runs N] [--game DIR] [--models N]

BUILDDIR is a release build with the tools and benchmarks (build/). The game is generated
with benchmarks/make-load-game.py into a scratch folder, or reused from --game.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MODES = [("none", "no encryption"), ("pkware", "traditional encryption"), ("folder", "loose folder"),
         ("aes", "WinZip AES-256")]


def run(command):
    """Wall seconds and peak resident memory (MB) of one run; the output must be a count."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s failed with %d" % (" ".join(command), process.returncode))
    return seconds, usage.ru_maxrss / 1024.0, int(output.split()[0])


def measure(player, raw, game, runs):
    player_times, raw_times, ratios, player_memory, raw_memory = [], [], [], [], []
    for index in range(runs):
        # Alternate which program goes first, so that neither always finds the caches warm.
        order = [("player", player), ("raw", raw)] if index % 2 == 0 else [("raw", raw), ("player", player)]
        results = {}
        for name, program in order:
            results[name] = run([program] + (["load"] if name == "player" else []) + [game])
        player_times.append(results["player"][0])
        raw_times.append(results["raw"][0])
        ratios.append(results["player"][0] / results["raw"][0])
        player_memory.append(results["player"][1])
        raw_memory.append(results["raw"][1])
    return {"player": statistics.median(player_times), "raw": statistics.median(raw_times),
            "ratio": statistics.median(ratios), "player_mb": max(player_memory), "raw_mb": max(raw_memory),
            "models": results["player"][2], "objects": results["raw"][2]}


def shown(seconds):
    return "%.2f s" % seconds if seconds >= 1 else "%.0f ms" % (seconds * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--aes-runs", type=int, default=3)
    parser.add_argument("--game", help="a folder made by make-load-game.py, kept")
    parser.add_argument("--models", type=int, default=10000)
    args = parser.parse_args()

    player = os.path.join(args.build, "tools/qkpack/qkpack")
    raw = os.path.join(args.build, "benchmarks/qk_raw_load")
    scratch = None
    game = args.game
    if game is None:
        scratch = tempfile.mkdtemp(prefix="qk-load-benchmark-")
        game = scratch
    if not os.path.isdir(os.path.join(game, "aes")):
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make-load-game.py"), player, game,
                        "--models", str(args.models)], check=True, stdout=subprocess.DEVNULL)
    try:
        cores = len(os.sched_getaffinity(0))
        print("%d models, %d cores this process may run on" % (args.models, cores))
        print()
        print("| package | player | raw | ratio | player peak | raw peak |")
        print("|---|---|---|---|---|---|")
        for mode, label in MODES:
            runs = args.aes_runs if mode == "aes" else args.runs
            result = measure(player, raw, os.path.join(game, mode), runs)
            if result["models"] != args.models:
                sys.exit("%s: the player loaded %d models" % (mode, result["models"]))
            print("| %s | %s | %s | %.2f | %.0f MB | %.0f MB |" % (label, shown(result["player"]), shown(result["raw"]),
                                                                  result["ratio"], result["player_mb"],
                                                                  result["raw_mb"]), flush=True)
    finally:
        if scratch is not None:
            shutil.rmtree(scratch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
