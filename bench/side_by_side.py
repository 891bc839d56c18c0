#!/usr/bin/env python3
"""Runs the performance figures a player feels from two build trees side by side.

    bench/side_by_side.py BEFORE_BUILD AFTER_BUILD [--rounds 3] [--log FILE] [--only NAME,...]

Each round runs every figure's bench from both trees, one after the other, the order swapped each
round (before first in odd rounds), so that the machine's load falls alike on both. Each tree's
source folder is the build folder's parent (the programs read their data from it). A bench or a row
one tree does not have gives no figure for that tree; the table then shows "-" (fill in the figure
filed when the bench was missing). Prints one markdown table (figure, before median, after median,
goal, met) and writes every round's figures and the load to the log (default
/tmp/side_by_side-<time>.log).

Pinning (taskset): the single-thread benches on --core, the creation frame on --frame-cores, the
hosted game (host and clients) on --host-cores, the whole program (menu and first start) on
--program-cores. Python 3 standard library only.
"""

import argparse
import json
import re
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

UNIT_TO_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class Tree:
    def __init__(self, build, label):
        self.build = os.path.abspath(build)
        self.source = os.path.dirname(self.build)
        self.label = label

    def path(self, rel):
        return os.path.join(self.build, rel)

    def has(self, rel):
        return os.access(self.path(rel), os.X_OK)


def pinned(cores, argv):
    return (["taskset", "-c", cores] if cores else []) + argv


def base_env(tree, extra=None):
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env["RIGWORK_INSTALL_DIR"] = tree.source
    env["RIGWORK_TEST_DATA"] = os.path.join(tree.source, "data")
    env.update(extra or {})
    return env


def run_gbench(tree, rel, rows, cores, reps=1, env_extra=None, extra_args=(), timeout=900):
    """Runs a Google Benchmark program; returns ({row: entry}, exit status). With more than one
    repetition the medians are kept. A row is any run name containing one of `rows` as a whole."""
    if not tree.has(rel):
        return None, None
    with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as out:
        out_path = out.name
    argv = [tree.path(rel), "--benchmark_out=" + out_path, "--benchmark_out_format=json"]
    if rows:
        argv.append("--benchmark_filter=" + "|".join(rows))
    if reps > 1:
        argv += ["--benchmark_repetitions=%d" % reps, "--benchmark_report_aggregates_only=true"]
    argv += list(extra_args)
    try:
        proc = subprocess.run(pinned(cores, argv), env=base_env(tree, env_extra), cwd=tree.build,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
        status = proc.returncode
        stderr_tail = proc.stderr.decode(errors="replace")[-400:]
    except subprocess.TimeoutExpired:
        status, stderr_tail = "timeout", ""
    entries = {}
    try:
        with open(out_path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = b.get("run_name", b["name"])
            entries[name] = b
    except (OSError, ValueError):
        pass
    os.unlink(out_path)
    if status not in (0, None) and stderr_tail:
        entries["__stderr__"] = {"text": stderr_tail}
    return entries, status


def row(entries, name, key="cpu_time"):
    """The entry's time in microseconds (or a counter), found by its name or its name with a
    trailing argument or option (a row whose flags changed between trees)."""
    if not entries:
        return None
    candidates = [n for n in entries if n == name or n.startswith(name + "/")]
    if not candidates:
        return None
    b = entries[sorted(candidates, key=len)[0]]
    if b.get("error_occurred"):
        return None
    if key in ("cpu_time", "real_time"):
        return b[key] * UNIT_TO_US[b.get("time_unit", "ns")]
    return b.get(key)


def ratio(a, b):
    return a / b if a is not None and b else None


# --- the whole program: the menu's processor use -----------------------------------------------

def process_cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start_program(tree, root, cores, env_extra=None):
    """Starts the program with its default settings on the user, log and driver cache folders
    under `root`, as the first-start bench does. Returns the process and its start time."""
    env = base_env(tree, {"RIGWORK_USER_DIR": os.path.join(root, "user"), "RIGWORK_LOG_DIR": os.path.join(root, "logs"),
                          "MESA_SHADER_CACHE_DIR": os.path.join(root, "driver-cache"),
                          "XDG_CACHE_HOME": os.path.join(root, "driver-cache"), **(env_extra or {})})
    subprocess.run(["rm", "-rf", os.path.join(root, "logs")])
    for d in ("logs", "user", "driver-cache"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    started = time.monotonic()
    proc = subprocess.Popen(pinned(cores, [tree.path("Boltvale/Boltvale"), "-window"]), env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return proc, started


def seconds_to_usable_menu(proc, started, root):
    """Seconds from the start to the loading screen's going ("Loading screen time:" in the log,
    flushed line by line: the next frame is the usable menu), or None."""
    logs = os.path.join(root, "logs")
    while time.monotonic() - started < 120 and proc.poll() is None:
        for name in os.listdir(logs):
            if name.startswith("game-"):
                with open(os.path.join(logs, name), errors="replace") as f:
                    if "Loading screen time:" in f.read():
                        return time.monotonic() - started
        time.sleep(0.01)
    return None


def close_program(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)  # the window's quit: the program writes what it keeps
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def program_starts(tree, cores, seconds, env_extra=None):
    """A fresh start (new user, cache and driver cache folders), then a warm start on the folders
    it filled; in the warm start's menu, the processor time of the whole process over `seconds`."""
    if not tree.has("Boltvale/Boltvale"):
        return {}
    root = tempfile.mkdtemp(prefix="side-by-side-start-")
    result = {}
    try:
        proc, started = start_program(tree, root, cores, env_extra)
        result["fresh_s"] = seconds_to_usable_menu(proc, started, root)
        close_program(proc)
        proc, started = start_program(tree, root, cores, env_extra)
        result["warm_s"] = seconds_to_usable_menu(proc, started, root)
        if result["warm_s"] is not None:
            time.sleep(3.0)  # the menu's first frames and its scene settle
            c0, t0 = process_cpu_seconds(proc.pid), time.monotonic()
            time.sleep(seconds)
            c1, t1 = process_cpu_seconds(proc.pid), time.monotonic()
            result["menu_cores"] = (c1 - c0) / (t1 - t0)
        close_program(proc)
    finally:
        subprocess.run(["rm", "-rf", root])
    return result


# --- each figure's bench ------------------------------------------------------------------------
# A job runs one tree's bench and returns named values; FIGURES below turns them into table rows.

def job_program(tree, a):
    return program_starts(tree, a.program_cores, a.menu_seconds)


def job_program_noop(tree, a):
    # The same starts with the no-op driver: nothing is rasterised, so the menu's figure is the
    # program's own work and the frame cap it keeps, not the software rasteriser's drawing. The
    # driver's own worker thread is off, as in every no-op bench: with it, the no-op driver fails
    # inside its buffer updates (the software rasteriser, threaded, does not).
    values = program_starts(tree, a.program_cores, a.menu_seconds, {"GALLIUM_NOOP": "1", "GALLIUM_THREAD": "0"})
    return {"noop_menu_cores": values.get("menu_cores")}


def job_idle_screens(tree, a):
    # The main menu and a creative game's pause screen in the real program with its window
    # focused, as a player reading them has it (game_bench's BM_IdleScreenCores), on the no-op
    # driver: the program's own work and the frame cap it keeps.
    noop = {"GALLIUM_NOOP": "1", "GALLIUM_THREAD": "0"}
    entries, _ = run_gbench(tree, "bench/game/game_bench", ["BM_IdleScreenCores"], a.program_cores, env_extra=noop,
                            timeout=600)
    return {"menu_focused_cores": row(entries, "BM_IdleScreenCores/0", "cores"),
            "pause_focused_cores": row(entries, "BM_IdleScreenCores/1", "cores")}


def job_creation_tick(tree, a):
    entries, _ = run_gbench(tree, "bench/creation/creation_manager_bench",
                            ["BM_CreationTickAllShapesChanged(/(1000|10000|100000))?$",
                             "BM_PlainRecordLoop(/(1000|10000|100000))?$"], a.core, a.reps)
    values = {}
    for n in (1000, 10000, 100000):
        tick = row(entries, "BM_CreationTickAllShapesChanged/%d" % n)
        plain = row(entries, "BM_PlainRecordLoop/%d" % n)
        if n == 10000 and tick is None:  # an older bench had the 10,000 case only, unnamed
            tick = row(entries, "BM_CreationTickAllShapesChanged")
            plain = row(entries, "BM_PlainRecordLoop")
        values["tick_%d" % n] = ratio(tick, plain)
        values["ns_per_change_%d" % n] = tick * 1000.0 / n if tick else None
    return values


def job_streams(tree, a):
    names = ["BM_Raw_WriteU32$", "BM_Raw_WriteU32Unaligned$", "BM_BitStream_WriteU32$",
             "BM_BitStream_WriteU32Unaligned$", "BM_Raw_ReadU32$", "BM_BitStream_ReadU32$"]
    e, _ = run_gbench(tree, "bench/core_streams/core_streams_bench", names, a.core, a.reps)
    return {"write": ratio(row(e, "BM_BitStream_WriteU32"), row(e, "BM_Raw_WriteU32")),
            "write_unaligned": ratio(row(e, "BM_BitStream_WriteU32Unaligned"), row(e, "BM_Raw_WriteU32Unaligned")),
            "read": ratio(row(e, "BM_BitStream_ReadU32"), row(e, "BM_Raw_ReadU32"))}


def job_containers(tree, a):
    e, _ = run_gbench(tree, "bench/gameplay/gameplay_bench",
                      ["BM_ContainerTransactions$", "BM_ContainerMoveTransactions$", "BM_PlainVectorMoves$",
                       "BM_PlainVectorUndoableMoves$"], a.core, a.reps)
    moves = row(e, "BM_PlainVectorMoves")
    return {"one_move": ratio(row(e, "BM_ContainerMoveTransactions"), moves),
            "begin_move_end": ratio(row(e, "BM_ContainerTransactions"), moves),
            "begin_move_end_undoable": ratio(row(e, "BM_ContainerTransactions"), row(e, "BM_PlainVectorUndoableMoves"))}


def job_state_records(tree, a):
    e, _ = run_gbench(tree, "bench/interactable/interactable_bench", ["BM_StateWrites$", "BM_RawStateWrites$"],
                      a.core, a.reps)
    return {"state_records": ratio(row(e, "BM_StateWrites"), row(e, "BM_RawStateWrites"))}


def job_script(tree, a):
    e, _ = run_gbench(tree, "bench/script/script_bench",
                      ["BM_BarePcall$", "BM_QueuedCallbackDispatch$", "BM_SerializeValue$", "BM_LuaReadRawWrites$"],
                      a.core, a.reps)
    return {"dispatch": ratio(row(e, "BM_QueuedCallbackDispatch"), row(e, "BM_BarePcall")),
            "serialiser": ratio(row(e, "BM_SerializeValue"), row(e, "BM_LuaReadRawWrites"))}


def job_optimiser(tree, a):
    e, _ = run_gbench(tree, "bench/physics/creation_bench", ["BM_OptimiserBuild/(1000|10000)/"], a.core, a.reps)
    one = row(e, "BM_OptimiserBuild/1000", "real_time")
    return {"optimiser": ratio(row(e, "BM_OptimiserBuild/10000", "real_time"), one * 10 if one else None)}


def job_hosted(tree, a):
    values = {}
    # Not drawn: on a fresh cache where a tree tells caches apart (as the older tree's one case ran).
    cases = [("nd", ["BM_HostedGame/side:100/clients:8/drawing:0/cache:1/",
                     "BM_HostedGame/side:100/clients:8/drawing:0/"]),
             ("d10k", ["BM_HostedGame/side:100/clients:8/drawing:1"])]
    if a.current_round < a.hosted_100k_rounds:  # about a minute a tree
        cases.append(("d100k", ["BM_HostedGame/side:316/clients:16/drawing:1"]))
    listing = subprocess.run([tree.path("bench/game/game_hosted_bench"), "--benchmark_list_tests"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().split()
    for key, patterns in cases:
        name = next((n for p in patterns for n in listing if re.match(p, n)), None)
        if name is None:
            continue
        e, _ = run_gbench(tree, "bench/game/game_hosted_bench", [re.escape(name) + "$"], a.host_cores,
                          timeout=600)
        for counter in ("sim_speed", "longest_frame_ms", "longest_save_frame_ms", "ticks_run", "skipped_ticks",
                        "frame_ms_mean"):
            values["%s_%s" % (key, counter)] = row(e, name, counter)
    return values


def job_exit_status(tree, a):
    # Both whole (about 10 and 40 s): a fault at exit may need the statics only some rows make.
    values = {}
    for key, rel, rows in (("clutter_run", "bench/renderer/renderer_clutter_draw_bench", []),
                           ("renderer_run", "bench/renderer/renderer_bench", [])):
        entries, status = run_gbench(tree, rel, rows, a.frame_cores)
        if entries is None:
            continue
        errors = sorted(n for n, b in entries.items() if b.get("error_occurred"))
        if status == 0 and not errors:
            values[key] = "clean"
        else:
            values[key] = "exit %s%s" % (status, ", errors in " + " ".join(errors) if errors else "")
    return values


def job_creation_frame(tree, a):
    noop = {"GALLIUM_NOOP": "1", "GALLIUM_THREAD": "0"}
    e, _ = run_gbench(tree, "bench/renderer/renderer_creation_bench",
                      ["BM_CreationFrame/", "BM_BareGlFrame/", "BM_ReplayedFrameCalls/"], a.frame_cores,
                      env_extra=noop)
    w = None
    if a.current_round < a.whole_frame_rounds:  # about 150 s a tree: the rasteriser's start-up
        w, _ = run_gbench(tree, "bench/renderer/renderer_creation_bench", ["BM_CreationFrame/", "BM_BareGlFrame/"],
                          a.whole_frame_cores)
    frame = row(e, "BM_CreationFrame", "real_time")
    return {"noop_frame_us": frame, "noop_over_bare": ratio(frame, row(e, "BM_BareGlFrame", "real_time")),
            "noop_over_replay": ratio(frame, row(e, "BM_ReplayedFrameCalls", "real_time")),
            "whole_frame_ms": (row(w, "BM_CreationFrame", "real_time") or 0) / 1e3 or None,
            "whole_over_bare": ratio(row(w, "BM_CreationFrame", "real_time"), row(w, "BM_BareGlFrame", "real_time"))}


JOBS = [("program", job_program), ("program_noop", job_program_noop), ("idle_screens", job_idle_screens),
        ("creation_tick", job_creation_tick),
        ("streams", job_streams), ("containers", job_containers), ("state_records", job_state_records),
        ("script", job_script), ("optimiser", job_optimiser), ("hosted", job_hosted),
        ("exit_status", job_exit_status), ("creation_frame", job_creation_frame)]

# (job, value, figure, goal text, test of the after median or None, format)
LE = lambda bound: (lambda v: v <= bound)
FIGURES = [
    ("program", "menu_cores", "menu, default settings: cores busy", "<= 0.5", LE(0.5), "%.2f"),
    ("program_noop", "noop_menu_cores", "  the same menu, no-op driver: cores busy", "<= 0.5", LE(0.5), "%.2f"),
    ("idle_screens", "menu_focused_cores", "  the menu, window focused, no-op driver: cores busy", "<= 0.5", LE(0.5),
     "%.2f"),
    ("idle_screens", "pause_focused_cores", "  a creative game's pause screen, the same: cores busy", "<= 0.5",
     LE(0.5), "%.2f"),
    ("program", "fresh_s", "first start to a usable menu, fresh (s)", "<= 6", LE(6.0), "%.1f"),
    ("program", "warm_s", "first start, warm (s)", "<= 2 where the minimum allows", None, "%.1f"),
    ("creation_tick", "tick_1000", "all-changed creation tick / plain loop, 1k", "<= 5x", LE(5.0), "%.2fx"),
    ("creation_tick", "tick_10000", "all-changed creation tick / plain loop, 10k", "<= 5x", LE(5.0), "%.2fx"),
    ("creation_tick", "tick_100000", "all-changed creation tick / plain loop, 100k", "<= 5x", LE(5.0), "%.2fx"),
    ("creation_tick", "ns_per_change_1000", "  ns a change, 1k", "linear", None, "%.0f"),
    ("creation_tick", "ns_per_change_10000", "  ns a change, 10k", "linear", None, "%.0f"),
    ("creation_tick", "ns_per_change_100000", "  ns a change, 100k", "linear", None, "%.0f"),
    ("streams", "write", "bit stream `Write` u32 / plain store loop", "<= 1.5x", LE(1.5), "%.2fx"),
    ("streams", "write_unaligned", "bit stream `Write` u32 unaligned / plain loop", "<= 1.5x", LE(1.5), "%.2fx"),
    ("streams", "read", "bit stream `Read` u32 / plain load loop", "<= 1.5x", LE(1.5), "%.2fx"),
    ("containers", "one_move", "containers: one-move transactions / plain moves", "<= 2x", LE(2.0), "%.2fx"),
    ("containers", "begin_move_end", "containers: begin/move/end / plain moves (as filed)", "reported", None,
     "%.2fx"),
    ("containers", "begin_move_end_undoable", "containers: begin/move/end / plain undoable moves", "<= 2x",
     LE(2.0), "%.2fx"),
    ("state_records", "state_records", "state records / raw writes", "<= 2x", LE(2.0), "%.2fx"),
    ("script", "dispatch", "script dispatch / bare protected call", "< 2x with margin", LE(1.9), "%.2fx"),
    ("script", "serialiser", "value serialiser / raw read and writes", "< 2x with margin", LE(1.9), "%.2fx"),
    ("optimiser", "optimiser", "proxy optimiser 10k build / ten 1k builds", "<= 2x", LE(2.0), "%.2fx"),
    ("hosted", "nd_longest_frame_ms", "hosted 10k, 8 clients, not drawn: longest frame (ms)", "<= 25", LE(25.0),
     "%.0f"),
    ("hosted", "nd_longest_save_frame_ms", "  longest frame while saving (ms)", "<= 25", LE(25.0), "%.0f"),
    ("hosted", "nd_sim_speed", "  sim speed", "1.0", LE(99), "%.2f"),
    ("hosted", "d10k_sim_speed", "hosted 10k, 8 clients, drawn (software): sim speed", "as catch-up allows",
     None, "%.2f"),
    ("hosted", "d10k_ticks_run", "  ticks run", "reported", None, "%.0f"),
    ("hosted", "d10k_skipped_ticks", "  ticks skipped", "reported", None, "%.0f"),
    ("hosted", "d100k_sim_speed", "hosted 100k, 16 clients, drawn: sim speed", "as catch-up allows", None, "%.2f"),
    ("hosted", "d100k_ticks_run", "  ticks run", "reported", None, "%.0f"),
    ("hosted", "d100k_skipped_ticks", "  ticks skipped", "reported", None, "%.0f"),
    ("exit_status", "clutter_run", "clutter draw bench run (exit status, rows in error)", "clean",
     lambda v: v == "clean", "%s"),
    ("exit_status", "renderer_run", "renderer bench run (exit status)", "clean", lambda v: v == "clean", "%s"),
    ("creation_frame", "noop_over_replay", "creation frame submission / replay of its GL calls (no-op driver)",
     "<= 1.5x", LE(1.5), "%.2fx"),
    ("creation_frame", "noop_over_bare", "creation frame submission / bare GL loop (no-op driver)", "reported",
     None, "%.2fx"),
    ("creation_frame", "noop_frame_us", "  submission (us, no-op driver)", "", None, "%.1f"),
    ("creation_frame", "whole_frame_ms", "  whole frame on the software rasteriser (ms)", "", None, "%.2f"),
    ("creation_frame", "whole_over_bare", "  whole frame / bare GL loop", "", None, "%.2fx"),
]


def median_of(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    if all(isinstance(v, (int, float)) for v in values):
        return statistics.median(values)
    return "; ".join(sorted(set(str(v) for v in values)))


def fmt(value, form):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    return form % value


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--log", default="/tmp/side_by_side-%d.log" % int(time.time()))
    parser.add_argument("--only", default="", help="comma-separated jobs: " + ",".join(n for n, _ in JOBS))
    parser.add_argument("--core", default="13", help="cores of the single-thread benches")
    parser.add_argument("--frame-cores", default="13-14", help="cores of the renderer benches")
    parser.add_argument("--host-cores", default="0-7", help="cores of the hosted game and its clients")
    parser.add_argument("--program-cores", default="", help="cores of the whole program (default: all)")
    parser.add_argument("--reps", type=int, default=1, help="repetitions of each micro bench a round")
    parser.add_argument("--menu-seconds", type=float, default=5.0)
    parser.add_argument("--whole-frame-rounds", type=int, default=1,
                        help="rounds that also draw the creation frame on the software rasteriser")
    parser.add_argument("--hosted-100k-rounds", type=int, default=1,
                        help="rounds that also run the hosted game of 100,000 blocks and 16 clients")
    parser.add_argument("--whole-frame-cores", default="", help="cores of the frame on the software rasteriser")
    a = parser.parse_args()
    trees = {"before": Tree(a.before, "before"), "after": Tree(a.after, "after")}
    jobs = [(n, f) for n, f in JOBS if not a.only or n in a.only.split(",")]
    results = {"before": {}, "after": {}}  # side -> job -> value -> [per round]
    started = time.time()
    loads = [load_average()]
    with open(a.log, "a") as log:
        log.write("# side by side: before %s, after %s, %d rounds\n" % (trees["before"].build, trees["after"].build,
                                                                       a.rounds))
        for r in range(a.rounds):
            order = ["before", "after"] if r % 2 == 0 else ["after", "before"]
            a.current_round = r
            for name, job in jobs:
                for side in order:
                    t0 = time.time()
                    values = job(trees[side], a)
                    loads.append(load_average())
                    for k, v in values.items():
                        results[side].setdefault(name, {}).setdefault(k, []).append(v)
                    log.write(json.dumps({"round": r + 1, "side": side, "job": name, "seconds": round(time.time() - t0, 1),
                                          "load": loads[-1], "values": values}) + "\n")
                    log.flush()
        minutes = (time.time() - started) / 60
        log.write("# %.1f minutes, load %.1f to %.1f\n" % (minutes, min(loads), max(loads)))
    job_names = {n for n, _ in jobs}
    print("| figure | before | after | goal | met |")
    print("|---|---|---|---|---|")
    for job, key, label, goal, test, form in FIGURES:
        if job not in job_names:
            continue
        before = median_of(results["before"].get(job, {}).get(key, []))
        after = median_of(results["after"].get(job, {}).get(key, []))
        met = "" if test is None or after is None else ("yes" if test(after) else "no")
        print("| %s | %s | %s | %s | %s |" % (label, fmt(before, form), fmt(after, form), goal, met))
    print("\n%d rounds, %.1f minutes, load average %.1f to %.1f; rounds in %s" %
          (a.rounds, minutes, min(loads), max(loads), a.log))


if __name__ == "__main__":
    sys.exit(main())
