#!/usr/bin/env python3
"""The benchmarks' ratios against the raw dependencies doing the same work, in one table.

Runs every benchmark program of the release build several times, in turns (one run of each,
then the next round), and prints one markdown table: for each comparison the player's figure
and the raw one (each the median of the runs; a run's figure is the median of the
benchmark's own repetitions) and their ratio (the median of the runs' ratios, with the
smallest and largest). The load average is printed at the start and at the end.

    benchmarks/ratios.py [--build DIR] [--runs N] [--aes-runs N] [--cpus LIST] [--only NAMES] [--details]

It builds nothing: DIR (default build/) is the release build,
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQK_BUILD_TESTS=OFF && cmake --build build -j4
A benchmark's own check (a run it ends with an error: a picture not the same, a count of
calls, bodies or entities not what it claims) fails the script, as does a program that
fails, a row missing from its output, or one of the checks on reported counters below.
--cpus pins this script and every program it runs to those processors (as taskset -c does).
--details adds every entry of every program, with its counters. docs/benchmarks.md says what
each benchmark measures.
"""
import argparse
import importlib.util
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The environment of every run. glibc: llvmpipe allocates large bins every frame, and without
# these the allocator hands them back to the system and page-faults them in again, which made
# single runs of the GL benchmarks vary by a factor of three; it also keeps the allocator from
# trimming on its own in the removal benchmarks. LP_NUM_THREADS=0: the rasteriser runs on the
# main thread, where other work on the machine cannot take its threads.
ENVIRONMENT = {
    "GLIBC_TUNABLES": "glibc.malloc.trim_threshold=2000000000:glibc.malloc.mmap_threshold=2000000000",
    "LP_NUM_THREADS": "0",
    "SDL_VIDEODRIVER": "offscreen",
    "SDL_AUDIODRIVER": "dummy",
}


def row(label, what, player, raw=None, raw_label=None):
    """A line of the table: `player` and `raw` are (entry, figure) of the same program; an entry
    is the start of a benchmark's name up to a "/" or its end, a figure "time" (CPU time, or
    real time where the benchmark measures that) or a counter's name. `raw_label` names a
    baseline that is not a raw dependency."""
    return {"label": label, "what": what, "player": player, "raw": raw, "raw_label": raw_label}


# The programs, what the script reads of them and the checks it adds on their counters.
# `filter`: the entries a run needs (the others are left out to keep the run short).
PROGRAMS = [
    {"program": "qk_engine_benchmarks", "rows": [
        row("2D sprites", "a frame of 5,000 sprites from one atlas (llvmpipe); raw: one GL draw of the same quads",
            ("BM_EngineSprites", "time"), ("BM_DirectGLQuads", "time")),
    ]},
    {"program": "qk_script_benchmark", "rows": [
        row("script hook call", "a call of a script's `update` through the host; raw: `JS_CallFunctionName`",
            ("BM_CallMethod", "time"), ("BM_RawCallFunctionName", "time")),
    ]},
    {"program": "qk_settings_benchmark", "filter": "/32|Shape",
     "rows": [
         row("settings save, 32 MiB", "the scripts' settings saved through the save data (file synced); raw: "
             "`JSON.stringify` and the same file write", ("BM_SettingsSave/32", "time"), ("BM_RawSave/32", "time")),
         row("settings save, long strings", "the same, 8 strings of 3.4 million characters",
             ("BM_SettingsSaveShape/strings", "time"), ("BM_RawSaveShape/strings", "time")),
         row("settings save, small objects", "the same, 300,000 objects `{i: n}`",
             ("BM_SettingsSaveShape/objects", "time"), ("BM_RawSaveShape/objects", "time")),
         row("settings save, shared object", "the same, one object referred to 200,000 times",
             ("BM_SettingsSaveShape/shared", "time"), ("BM_RawSaveShape/shared", "time")),
         row("settings save, deep", "the same, 100 chains 2,000 deep",
             ("BM_SettingsSaveShape/deep", "time"), ("BM_RawSaveShape/deep", "time")),
         row("settings save refused", "one object referred to 1,000,000 times, the save refused for its restore; "
             "raw: `JSON.stringify` and the file write", ("BM_SettingsSaveShape/refused", "time"),
             ("BM_RawSaveShape/refused", "time")),
         row("settings restore, 32 MiB", "the save data's file read and the settings given back to the scripts; "
             "raw: the file read and `JSON.parse`", ("BM_SettingsRestore/32", "time"), ("BM_RawRestore/32", "time")),
     ]},
    {"program": "qk_scene_frame_benchmark", "rows": [
        row("3D scene frame", "1,000 entities, a script update and a curve each; raw: the same calls and node "
            "transforms", ("BM_SceneFrame", "time"), ("BM_RawFrame", "time")),
        row("3D scene frame, in turns", "the same, both sides in turns of nine frames, eight timed (median frame of each)",
            ("BM_FramesInTurns", "scene frame us"), ("BM_FramesInTurns", "raw frame us")),
        row("entities scripts make", "1,000 entities made in a frame through the scripts' path (the bound on what "
            "they hold), and the frame that sets them up; raw: the scene's factory, the same models, in turns",
            ("BM_MakingInTurns", "scripts ms"), ("BM_MakingInTurns", "raw ms")),
    ], "unit": {"scene frame us": 1e-6, "raw frame us": 1e-6, "scripts ms": 1e-3, "raw ms": 1e-3},
     "checks": [
        ("1,000 entities made, set up and removed by each side", lambda runs: counter_is(runs, "BM_MakingInTurns", "made", 1000)),
    ]},
    {"program": "qk_mesh_benchmark", "rows": [
        row("3D meshes", "a frame of 1,000 meshes of 1,000 triangles (llvmpipe); raw: a plain GL loop",
            ("BM_EngineMeshes", "time"), ("BM_DirectGLMeshes", "time")),
        row("idle cameras", "the same with three more cameras that draw nothing; baseline: one camera",
            ("BM_EngineMeshesThreeIdleCameras", "time"), ("BM_EngineMeshes", "time"), "the engine, one camera"),
    ], "checks": [
        ("the same pixels on all three sides", lambda runs: same_counter(runs, "covered_pixels")),
        ("one draw call a mesh", lambda runs: counter_is(runs, "BM_EngineMeshes", "draw_calls", 1000)),
    ]},
    {"program": "qk_shadow_scene_benchmark", "rows": [
        row("3D shadows", "a frame of 500 lit crates, shadow map and forward pass (llvmpipe); raw: a GL loop of "
            "the same program and data", ("BM_SceneFrameWithShadows", "time"), ("BM_RawGLFrameWithShadows", "time")),
    ]},
    {"program": "qk_world2d_benchmark", "rows": [
        row("2D world frame", "500 awake bodies with sprites; raw: the Box2D step, sprites moved, the engine's draw",
            ("BM_GameFieldFrame", "time"), ("BM_RawStepAndDraw", "time")),
    ], "checks": [
        ("501 bodies on the raw side", lambda runs: counter_is(runs, "BM_RawStepAndDraw", "bodies", 501)),
        ("500 awake bodies in the game field", lambda runs: counter_is(runs, "BM_GameFieldFrame", "awake", 500)),
    ]},
    {"program": "qk_physics3d_benchmark", "rows": [
        row("3D physics", "500 awake boxes on a floor: update, step, contact dispatch; raw: `stepSimulation`",
            ("BM_ScenePhysicsFrame", "time"), ("BM_RawStepSimulation", "time")),
    ], "checks": [
        ("every box on the floor in the scene", lambda runs: counter_is(runs, "BM_ScenePhysicsFrame",
                                                                        "on the floor", 500)),
        ("every box touching the floor in raw Bullet", lambda runs: counter_is(runs, "BM_RawStepSimulation",
                                                                               "manifolds", 500)),
    ]},
    {"program": "qk_scaling_benchmark",
     # Bullet's stock world is a reference for the docs, not a ratio of the table.
     "filter": "Sensor|RemoveEveryEntity|RawBulletRemoval/bodies:[0-9]+/joints:[01]/stock:0|RawNode|GroupDepthSort|"
               "RawGroupSort|FollowTrail",
     "rows": [
         row("trigger sensor", "a 3D frame with 1,600 boxes inside a sensor, per box; baseline: the sensor off",
             ("BM_SensorWithBoxesInside/boxes:1600/sensor:1", "per box"),
             ("BM_SensorWithBoxesInside/boxes:1600/sensor:0", "per box"), "the same frame, sensor off"),
         row("removal, no bodies, 1,000", "every entity of a scene removed in one frame, per entity; raw: engine "
             "nodes with an update", ("BM_RemoveEveryEntity/entities:1000/bodies:0/linkers:0", "per entity"),
             ("BM_RawNodeRemoval/nodes:1000", "per node")),
         row("removal, no bodies, 10,000", "the same, 10,000 entities",
             ("BM_RemoveEveryEntity/entities:10000/bodies:0/linkers:0", "per entity"),
             ("BM_RawNodeRemoval/nodes:10000", "per node")),
         row("removal, bodies, 1,000", "the same with a physics body each; raw: Bullet bodies out of the same world",
             ("BM_RemoveEveryEntity/entities:1000/bodies:1/linkers:0", "per entity"),
             ("BM_RawBulletRemoval/bodies:1000/joints:0/stock:0", "per body")),
         row("removal, bodies, 10,000", "the same, 10,000 entities",
             ("BM_RemoveEveryEntity/entities:10000/bodies:1/linkers:0", "per entity"),
             ("BM_RawBulletRemoval/bodies:10000/joints:0/stock:0", "per body")),
         row("removal, linkers, 1,000", "bodies joined by linkers; raw: Bullet bodies and point joints",
             ("BM_RemoveEveryEntity/entities:1000/bodies:1/linkers:1", "per entity"),
             ("BM_RawBulletRemoval/bodies:1000/joints:1/stock:0", "per body")),
         row("removal, linkers, 10,000", "the same, 10,000 entities",
             ("BM_RemoveEveryEntity/entities:10000/bodies:1/linkers:1", "per entity"),
             ("BM_RawBulletRemoval/bodies:10000/joints:1/stock:0", "per body")),
         row("group depth sort, 1,000", "a 2D group's sort and the draw's order, per object-frame; raw: the same "
             "sorts of plain objects of that size", ("BM_GroupDepthSort/objects:1000", "per object"),
             ("BM_RawGroupSort<true>/objects:1000", "per object")),
         row("group depth sort, 8,000", "the same, 8,000 objects", ("BM_GroupDepthSort/objects:8000", "per object"),
             ("BM_RawGroupSort<true>/objects:8000", "per object")),
         row("follow trail", "the follow component's frame over 8,000 frames, per frame; baseline: over 1,000",
             ("BM_FollowTrail/frames:8000", "per frame"), ("BM_FollowTrail/frames:1000", "per frame"),
             "the same over 1,000 frames"),
     ]},
    {"program": "qk_streaming_benchmark", "rows": [
        row("level streaming", "a frame that places a section of 200 entities; baseline: a frame that places none",
            ("BM_StreamHundredSections", "adding median us"), ("BM_StreamHundredSections", "plain median us"),
            "a frame that places none"),
    ], "checks": [
        ("100 sections placed", lambda runs: counter_is(runs, "BM_StreamHundredSections", "adding frames", 100)),
    ], "unit": {"adding median us": 1e-6, "plain median us": 1e-6}},
    {"program": "qk_player_benchmarks", "rows": [
        row("launch", "from the window's creation to the loading screen's first frame, sample game",
            ("BM_LaunchToFirstFrame", "time")),
        row("navigation", "a navigation frame between two screens (median); baseline: a frame without one",
            ("BM_NavigationFrames", "median_frame_ms"), ("BM_NavigationFrames", "plain_frame_ms"),
            "a frame without navigation"),
    ], "unit": {"median_frame_ms": 1e-3, "plain_frame_ms": 1e-3}},
    {"program": "qk_scene_graph_benchmark", "rows": [
        row("re-sort siblings", "8,000 siblings, every local z changed, sorted again", ("BM_ResortSiblings", "time")),
        row("replace a scene", "a running scene of 8,000 nodes with actions and updates", ("BM_ReplaceScene",
                                                                                             "time")),
        row("remove children", "20,000 children one by one, first to last", ("BM_RemoveChildrenFromTheFront",
                                                                             "time")),
        row("remove children", "20,000 children one by one, last to first", ("BM_RemoveChildrenFromTheBack",
                                                                            "time")),
        row("click", "a click over 5,000 nodes with a menu and node listeners", ("BM_ClickOverALargeScene", "time")),
    ]},
]

LOAD_MODES = [("none", "no encryption"), ("pkware", "traditional encryption"), ("folder", "loose folder"),
              ("aes", "WinZip AES-256")]
LOAD_MODELS = 10000


class Failure(Exception):
    pass


def entry_matches(name, entry):
    return name == entry or name.startswith(entry + "/")


def figure_of(benchmark, figure, units):
    """A figure of one repetition, in seconds for times (counters as reported, scaled by `units`)."""
    if figure == "time":
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[benchmark["time_unit"]]
        # Benchmarks of GL frames and of hand-timed loops measure real time; the others' CPU time
        # is what a neighbour on the machine disturbs least.
        measured = "real_time" if ("/real_time" in benchmark["name"] or "/manual_time" in benchmark["name"]) \
            else "cpu_time"
        return benchmark[measured] * scale
    if figure not in benchmark:
        raise Failure("%s has no counter %r" % (benchmark["name"], figure))
    return benchmark[figure] * units.get(figure, 1.0)


def run_figure(run, entry, figure, units):
    """The median over the run's repetitions of the first entry that matches."""
    repetitions = [b for b in run if b.get("run_type") == "iteration" and entry_matches(b["name"], entry)]
    if not repetitions:
        raise Failure("no entry %s in the output" % entry)
    name = repetitions[0]["name"]
    return statistics.median(figure_of(b, figure, units) for b in repetitions if b["name"] == name)


def iterations_of(run, entry):
    return [b for b in run if b.get("run_type") == "iteration" and entry_matches(b["name"], entry)]


def counter_is(runs, entry, counter, expected):
    for run in runs:
        for benchmark in iterations_of(run, entry):
            if benchmark.get(counter) != expected:
                return "%s: %s is %s, not %s" % (benchmark["name"], counter, benchmark.get(counter), expected)
    return None


def same_counter(runs, counter):
    for run in runs:
        values = {b["name"]: b[counter] for b in run if b.get("run_type") == "iteration" and counter in b}
        if len(set(values.values())) > 1:
            return "%s differ: %s" % (counter, ", ".join("%s %s" % item for item in sorted(values.items())))
    return None


def run_program(path, filter_, scratch):
    out = os.path.join(scratch, "out.json")
    command = [path, "--benchmark_out=" + out, "--benchmark_out_format=json"]
    if filter_:
        command.append("--benchmark_filter=" + filter_)
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=dict(os.environ, **ENVIRONMENT))
    if result.returncode != 0:
        tail = result.stderr.decode(errors="replace").strip().splitlines()[-3:]
        raise Failure("%s ended with status %d: %s" % (path, result.returncode, " / ".join(tail)))
    with open(out) as data:
        benchmarks = json.load(data)["benchmarks"]
    errors = ["%s: %s" % (b["name"], b.get("error_message", "")) for b in benchmarks if b.get("error_occurred")]
    if errors:
        raise Failure("%s failed its own check: %s" % (os.path.basename(path), "; ".join(errors)))
    return benchmarks


def load_module(name, filename):
    spec = importlib.util.spec_from_file_location(name, os.path.join(HERE, filename))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run_load_pair(load, qkpack, raw_load, folder, index):
    """One pair of the load benchmark (whole processes, the order alternating by run): seconds of
    the player's load and of the raw reading."""
    order = [("player", [qkpack, "load", folder]), ("raw", [raw_load, folder])]
    if index % 2:
        order.reverse()
    results = {name: load.run(command) for name, command in order}
    if results["player"][2] != LOAD_MODELS:
        raise Failure("%s: the player loaded %d models, not %d" % (folder, results["player"][2], LOAD_MODELS))
    if results["raw"][2] <= 0:
        raise Failure("%s: the raw reading unpacked nothing" % folder)
    return results["player"][0], results["raw"][0]


def shown(seconds):
    if seconds is None:
        return "—"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if abs(seconds) >= scale or unit == "ns":
            value = seconds / scale
            return ("%.3g %s" % (value, unit)) if value < 1000 else ("%.0f %s" % (value, unit))
    return str(seconds)


def load_text():
    return "%.2f %.2f %.2f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(HERE), "build"),
                        help="the release build (default: build/ of this checkout)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each benchmark (default 5)")
    parser.add_argument("--aes-runs", type=int, default=3,
                        help="pairs of the WinZip AES load, whose raw side takes tens of seconds (default 3)")
    parser.add_argument("--cpus", help="processors to run on, as taskset -c takes them (e.g. 6,7)")
    parser.add_argument("--only", help="comma-separated programs to run (and 'load' for the load benchmark)")
    parser.add_argument("--details", action="store_true", help="also every entry of every program")
    args = parser.parse_args()
    if args.runs < 1 or args.aes_runs < 0:
        parser.error("--runs must be at least 1 and --aes-runs at least 0")

    if args.cpus:
        cpus = set()
        for part in args.cpus.split(","):
            first, _, last = part.partition("-")
            cpus.update(range(int(first), int(last or first) + 1))
        os.sched_setaffinity(0, cpus)
    chosen = set(args.only.split(",")) if args.only else None
    unknown = (chosen or set()) - {p["program"] for p in PROGRAMS} - {"load"}
    if unknown:
        parser.error("--only: no program %s (the programs: %s, and load)" % (
            ", ".join(sorted(unknown)), ", ".join(p["program"] for p in PROGRAMS)))
    programs = [p for p in PROGRAMS if chosen is None or p["program"] in chosen]
    with_load = chosen is None or "load" in chosen
    for program in programs:
        path = os.path.join(args.build, "benchmarks", program["program"])
        if not os.access(path, os.X_OK):
            sys.exit("ratios: %s is missing: build the release build first (cmake -S . -B build -G Ninja "
                     "-DCMAKE_BUILD_TYPE=Release -DQK_BUILD_TESTS=OFF && cmake --build build -j4)" % path)
    qkpack = os.path.join(args.build, "tools/qkpack/qkpack")
    raw_load = os.path.join(args.build, "benchmarks/qk_raw_load")
    if with_load and not (os.access(qkpack, os.X_OK) and os.access(raw_load, os.X_OK)):
        sys.exit("ratios: %s or %s is missing: build the release build first" % (qkpack, raw_load))

    started = time.monotonic()
    load_at_start = load_text()
    scratch = tempfile.mkdtemp(prefix="qk-ratios-")
    runs = {p["program"]: [] for p in programs}
    load_times = {mode: [] for mode, _ in LOAD_MODES}
    try:
        load = None
        if with_load:
            load = load_module("load_benchmark", "load-benchmark.py")
            game = os.path.join(scratch, "load-game")
            subprocess.run([sys.executable, os.path.join(HERE, "make-load-game.py"), qkpack, game, "--models",
                            str(LOAD_MODELS)], check=True, stdout=subprocess.DEVNULL)
        for index in range(args.runs):
            for program in programs:
                print("run %d/%d: %s" % (index + 1, args.runs, program["program"]), file=sys.stderr, flush=True)
                runs[program["program"]].append(
                    run_program(os.path.join(args.build, "benchmarks", program["program"]), program.get("filter"),
                                scratch))
            for mode, _ in LOAD_MODES if with_load else []:
                if mode == "aes" and index >= args.aes_runs:
                    continue
                print("run %d/%d: load, %s" % (index + 1, args.runs, mode), file=sys.stderr, flush=True)
                load_times[mode].append(run_load_pair(load, qkpack, raw_load, os.path.join(game, mode), index))
        for program in programs:
            for name, check in program.get("checks", []):
                problem = check(runs[program["program"]])
                if problem:
                    raise Failure("%s: %s: %s" % (program["program"], name, problem))
        table = []
        for program in programs:
            units = program.get("unit", {})
            for line in program["rows"]:
                players, raws, ratios = [], [], []
                for run in runs[program["program"]]:
                    player = run_figure(run, *line["player"], units)
                    players.append(player)
                    if line["raw"]:
                        raw = run_figure(run, *line["raw"], units)
                        raws.append(raw)
                        ratios.append(player / raw)
                table.append((line, program["program"], players, raws, ratios))
        load_rows = []
        for mode, label in LOAD_MODES if with_load else []:
            pairs = load_times[mode]
            if pairs:
                load_rows.append((label, [p for p, _ in pairs], [r for _, r in pairs], [p / r for p, r in pairs]))
    except Failure as failure:
        sys.exit("ratios: %s" % failure)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("Release build of %s; %d runs%s; load average (1, 5, 15 min) %s at the start, %s at the end; "
          "%d processors%s; %.0f s." % (
              os.path.abspath(args.build), args.runs,
              " (the WinZip AES load: %d)" % min(args.runs, args.aes_runs) if with_load else "", load_at_start,
              load_text(),
              len(os.sched_getaffinity(0)), " (pinned: %s)" % args.cpus if args.cpus else "",
              time.monotonic() - started))
    print()
    print("| benchmark | what | player | raw or baseline | ratio | runs' ratios |")
    print("|---|---|---|---|---|---|")
    for line, program, players, raws, ratios in table:
        ratio = "%.2f" % statistics.median(ratios) if ratios else "—"
        spread = "%.2f–%.2f" % (min(ratios), max(ratios)) if ratios else "—"
        raw = shown(statistics.median(raws)) if raws else "—"
        if line["raw_label"]:
            raw += " (%s)" % line["raw_label"]
        print("| %s | %s | %s | %s | %s | %s |" % (line["label"], line["what"], shown(statistics.median(players)),
                                                  raw, ratio, spread))
    for label, players, raws, ratios in load_rows:
        print("| load, %s | 10,000 models, the player's whole load as a process; raw: libzip and msgpack | %s | %s "
              "| %.2f | %.2f–%.2f |" % (label, shown(statistics.median(players)), shown(statistics.median(raws)),
                                       statistics.median(ratios), min(ratios), max(ratios)))
    if args.details:
        print_details(programs, runs)
    return 0


def print_details(programs, runs):
    """Every entry of every program: the median over the runs of its time and counters (a
    run's figure being the median of its repetitions), with the smallest and largest run."""
    for program in programs:
        print()
        print("%s (times: CPU, or real where the benchmark measures that; per-item counters in seconds)" %
              program["program"])
        print()
        print("| entry | time | counters |")
        print("|---|---|---|")
        names = []
        for benchmark in runs[program["program"]][0]:
            if benchmark.get("run_type") == "iteration" and benchmark["name"] not in names:
                names.append(benchmark["name"])
        for name in names:
            per_run = []
            for run in runs[program["program"]]:
                repetitions = [b for b in run if b.get("run_type") == "iteration" and b["name"] == name]
                per_run.append(repetitions)
            times = [statistics.median(figure_of(b, "time", {}) for b in reps) for reps in per_run]
            skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                    "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
                    "items_per_second"}
            counters = []
            for key in per_run[0][0]:
                if key in skip:
                    continue
                values = [statistics.median(b[key] for b in reps) for reps in per_run]
                median = statistics.median(values)
                if median == 0 or abs(median) >= 1e4:
                    text = "%.0f" % median
                elif abs(median) >= 1e-3:
                    text = "%.4g" % median
                else:
                    text = shown(median)
                counters.append("%s %s" % (key, text))
            print("| %s | %s (%s–%s) | %s |" % (name, shown(statistics.median(times)), shown(min(times)),
                                                shown(max(times)), ", ".join(counters)))


if __name__ == "__main__":
    sys.exit(main())
