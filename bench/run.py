#!/usr/bin/env python3
"""Builds shotscene in Release, runs it over the corpus and prints tables of accuracy,
speed against a pure decode and peak memory, beside the same for the peers: ffmpeg's own
scene-change score and, where ../shared/peers/pyscenedetect is beside the clone,
PySceneDetect's content and adaptive detectors. Per video, per group (test pictures, real
footage) and in total. Writes bench/results/latest.md and latest.json, then the plot.

    bench/run [--runs N] [--only NAME]... [--cores N] [--from-commit REV] [--label NAME]
              [--corpus DIR] [--no-setup] [--no-build]
    bench/run --long [--cores N] ...     memory and speed on a 1-minute and a 30-minute video

Environment: BUILD_DIR (default bench/work/build) is where shotscene is built.
Every timing figure is the median of N runs (default 3); per video the runs alternate
decode, shotscene, shotscene writing its keyframe images and each peer, so a slow spell
of the machine hits them all alike.
"""
import argparse
import csv
import datetime
import importlib.machinery
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WORK = os.path.join(HERE, "work")
RESULTS = os.path.join(HERE, "results")
EXTRA_PACKAGES = ["python3", "time", "gnuplot-nox"]
PEER_THRESHOLD = 0.3
PEER_FILTER = f"select='gt(scene,{PEER_THRESHOLD})',showinfo"
# PySceneDetect runs from the peers folder beside the clone, on Debian's own interpreter
# (Debian's OpenCV is built for it, whatever python3 comes first on the PATH).
def main_checkout():
    """The clone's main checkout: ROOT itself, or the one a git worktree belongs to."""
    try:
        common = subprocess.run(["git", "-C", ROOT, "rev-parse", "--path-format=absolute",
                                 "--git-common-dir"], check=True, capture_output=True,
                                text=True).stdout.strip()
        return os.path.dirname(common)
    except (OSError, subprocess.CalledProcessError):
        return ROOT


PYSCENEDETECT = os.path.join(os.path.dirname(main_checkout()), "shared", "peers", "pyscenedetect")
PYSCENEDETECT_PYTHON = "/usr/bin/python3"
PYSCENEDETECT_PACKAGES = ["python3-opencv", "python3-numpy", "python3-click", "python3-tqdm",
                          "python3-platformdirs"]
PYSCENEDETECT_DETECTORS = ["content", "adaptive"]
# Every peer: key, the name tables give it.
PEER_NAMES = {"ffmpeg": "ffmpeg scene > 0.3", "content": "PySceneDetect content",
              "adaptive": "PySceneDetect adaptive"}
GROUPS = ["test pictures", "real footage"]
# The run's own per-stage CPU counters, read through a bench-only program linking the run
# library (bench/stage_times_bench.cpp): shotscene's output and files stay as they are.
STAGE_TIMES = None
STAGES = ["decode", "conversion", "measure", "matching", "colour counts", "check", "scenes",
          "image decode", "image encode", "waiting", "setup", "unclocked"]

evaluate = importlib.machinery.SourceFileLoader(
    "evaluate", os.path.join(HERE, "evaluate")).load_module()


def log(message):
    print(message, file=sys.stderr, flush=True)


# The CPUs every measured command runs on; None leaves them the process's own.
MEASURED_CPUS = None


def measured_cpus():
    return MEASURED_CPUS or sorted(os.sched_getaffinity(0))


def core_count():
    return len(measured_cpus())


def confine():
    """Runs in the child before exec: GNU time and the command it starts inherit the CPUs."""
    if MEASURED_CPUS:
        os.sched_setaffinity(0, MEASURED_CPUS)


def load_average():
    return [round(x, 2) for x in os.getloadavg()]


def timed(command, cwd=None, env=None):
    """Runs command under GNU time; returns wall seconds, CPU seconds (user + system),
    peak resident MiB, the stdout lines with the seconds at which each arrived, and stderr."""
    usage_path = os.path.join(WORK, "time.out")
    stderr_path = os.path.join(WORK, "stderr.out")
    with open(stderr_path, "w") as stderr_file:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-v", "-o", usage_path] + command, cwd=cwd,
                                   stdout=subprocess.PIPE, stderr=stderr_file, text=True,
                                   preexec_fn=confine, env=env)
        lines = [(time.perf_counter() - start, line.rstrip("\n")) for line in process.stdout]
        process.wait()
        wall = time.perf_counter() - start
    with open(stderr_path) as f:
        stderr = f.read()
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({process.returncode}):\n{stderr[-2000:]}")
    with open(usage_path) as f:
        usage = f.read()
    peak_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", usage).group(1))
    cpu = sum(float(re.search(rf"{kind} time \(seconds\): ([\d.]+)", usage).group(1))
              for kind in ("User", "System"))
    return {"wall": wall, "cpu": cpu, "peak_mib": peak_kib / 1024, "lines": lines,
            "stderr": stderr}


def frame_stamps(video):
    """Presentation time stamps of every frame, in order, from the packets (no decoding)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "packet=pts", "-of", "csv=p=0", video],
                         check=True, capture_output=True, text=True).stdout
    return sorted(int(x) for x in out.split() if x.strip().lstrip("-").isdigit())


def peer_first_frames(stderr, stamps):
    """1-based first frames of the new shots that the scene score selected.

    showinfo's own n: counts the frames it was given, which after select are the selected
    ones only; so each selected frame is found by its time stamp among all the video's
    frames (ffmpeg starts the stamps at zero, hence the offset).
    """
    offset = stamps[0]
    index_of = {stamp - offset: i for i, stamp in enumerate(stamps)}
    firsts = []
    for match in re.finditer(r"Parsed_showinfo.*? pts:\s*(-?\d+)\s+pts_time:", stderr):
        pts = int(match.group(1))
        if pts not in index_of:
            raise RuntimeError(f"the peer selected a frame at {pts}, which the video lacks")
        firsts.append(index_of[pts] + 1)
    return firsts


def median(values):
    return statistics.median(values)


def linked_video(video):
    """A fresh folder of the video's own with a link to it: the tool writes its results
    beside the video. Returns the video's name, the folder and the link."""
    name = os.path.splitext(os.path.basename(video))[0]
    folder = os.path.join(WORK, "run", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    link = os.path.join(folder, os.path.basename(video))
    os.symlink(os.path.abspath(video), link)
    return name, folder, link


def pyscenedetect_available():
    """Whether the peer is there and runs; says why not in one line when it is not."""
    if not os.path.isdir(os.path.join(PYSCENEDETECT, "scenedetect")):
        log(f"PySceneDetect is not at {os.path.relpath(PYSCENEDETECT, ROOT)} beside the clone: "
            "its two detectors are left out")
        return False
    check = subprocess.run([PYSCENEDETECT_PYTHON, "-c", "import cv2, scenedetect"],
                           env=pyscenedetect_env(), capture_output=True, text=True)
    if check.returncode != 0:
        log(f"PySceneDetect does not run on {PYSCENEDETECT_PYTHON} "
            f"({check.stderr.strip().splitlines()[-1:]}): its two detectors are left out")
        return False
    return True


def pyscenedetect_env():
    return dict(os.environ, PYTHONPATH=PYSCENEDETECT)


def pyscenedetect_command(detector, video, folder, stats=None):
    """Its defaults: an empty configuration file, so no user's settings apply."""
    config = os.path.join(WORK, "pyscenedetect-empty.cfg")
    if not os.path.exists(config):
        open(config, "w").close()
    command = [PYSCENEDETECT_PYTHON, "-m", "scenedetect", "-q", "-c", config, "-i", video,
               "-o", folder]
    if stats:
        command += ["-s", stats]
    return command + [f"detect-{detector}", "list-scenes", "-q", "-f", f"{detector}.csv"]


def pyscenedetect_end_frames(path):
    """The 1-based last frame of every scene of a list-scenes CSV."""
    with open(path, newline="") as f:
        return [int(row[4]) for row in csv.reader(f) if row and row[0].isdigit()]


def pyscenedetect_frame_check(video, folder, stamps, time_base):
    """Whether PySceneDetect's frame numbers are the decoded frames': its frame numbers
    come from the frames' time stamps, so each stats row's number N must carry the time of
    the N-th decoded frame. Counts the rows that do not and the frames past the last."""
    stats = os.path.join(folder, "pyscenedetect-stats.csv")
    subprocess.run(pyscenedetect_command("content", video, folder, stats), check=True,
                   env=pyscenedetect_env(), capture_output=True, preexec_fn=confine)
    offset = stamps[0]
    seconds = [float((stamp - offset) * time_base) for stamp in stamps]
    rows, wrong, past = 0, 0, 0
    with open(stats, newline="") as f:
        for row in csv.DictReader(f):
            rows += 1
            number = int(row["Frame Number"])
            if number > len(stamps):
                past += 1
                continue
            h, m, sec = row["Timecode"].split(":")
            at = int(h) * 3600 + int(m) * 60 + float(sec)
            if abs(at - seconds[number - 1]) > 0.0011:
                wrong += 1
    return {"rows": rows, "decoded": len(stamps), "wrong": wrong, "past_the_end": past}


def stream_time_base(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=time_base", "-of", "csv=p=0", video],
                         check=True, capture_output=True, text=True).stdout.strip()
    return Fraction(out.split(",")[0])


def stage_times(video):
    """CPU ms per frame by stage from the run's own counters, without and with images (one
    run each, on the measured cores), and the frames each run read a second time."""
    if not STAGE_TIMES or not os.path.exists(STAGE_TIMES):
        return None
    out = {}
    for kind, flags in (("plain", []), ("images", ["--images"])):
        result = subprocess.run([STAGE_TIMES] + flags + [os.path.abspath(video)], check=True,
                                capture_output=True, text=True, preexec_fn=confine)
        line = json.loads(result.stdout.strip().splitlines()[-1])
        frames = max(1, line["frames"])
        out[kind] = {"read_again": line["read_again"], "wall": line["wall"],
                     "cpu_ms": 1000 * line["cpu"] / frames,
                     "stage_ms": {k: v / frames for k, v in line["stage_cpu_ms"].items()}}
    return out


def peer_summary(results, scores_of):
    return {"scores": scores_of,
            "wall": median([r["wall"] for r in results]),
            "cpu": median([r["cpu"] for r in results]),
            "peak_mib": median([r["peak_mib"] for r in results])}


def measure_video(shotscene, video, truth, runs, detectors):
    name, folder, link = linked_video(video)
    # The run with images gets a folder of its own, so its tables and images stay apart.
    images_folder = os.path.join(folder, "images")
    os.makedirs(images_folder)
    images_link = os.path.join(images_folder, os.path.basename(video))
    os.symlink(os.path.abspath(video), images_link)
    stamps = frame_stamps(video)

    decode, shot, images, peer = [], [], [], []
    detected = {d: [] for d in detectors}
    shot_tables, images_tables = [], []
    scene_phase = []
    peer_firsts = None
    for run in range(runs):
        decode.append(timed(["ffmpeg", "-v", "error", "-i", video, "-f", "null", "-"]))

        result = timed([shotscene, link], cwd=folder)
        shot.append(result)
        table = os.path.join(folder, name + "_shots.txt")
        with open(table) as f:
            shot_tables.append(f.read())
        kept = os.path.join(folder, f"run{run + 1}_shots.txt")
        shutil.copy(table, kept)
        marks = [t for t, line in result["lines"] if "scene" in line.lower()]
        if marks:
            scene_phase.append(result["wall"] - marks[0])

        images.append(timed([shotscene, images_link, "-kf_shot", "-kf_scene"],
                            cwd=images_folder))
        with open(os.path.join(images_folder, name + "_shots.txt")) as f:
            images_tables.append(f.read())

        result = timed(["ffmpeg", "-hide_banner", "-nostats", "-i", video, "-vf", PEER_FILTER,
                        "-f", "null", "-"])
        peer.append(result)
        firsts = peer_first_frames(result["stderr"], stamps)
        if peer_firsts is None:
            peer_firsts = firsts

        for detector in detectors:
            detected[detector].append(timed(pyscenedetect_command(detector, video, folder),
                                            env=pyscenedetect_env()))

    stages = stage_times(video)
    boundaries = evaluate.read_boundaries(os.path.join(folder, "run1_shots.txt"))
    peer_rows = evaluate.shot_rows_from_first_frames(peer_firsts, truth["frames"])
    with open(os.path.join(folder, name + "_peer_shots.txt"), "w") as f:
        f.writelines(f"{a} {b}\n" for a, b in peer_rows)
    peers = {"ffmpeg": peer_summary(peer, evaluate.scores(
        truth, [b for _, b in peer_rows[:-1]]))}
    for detector in detectors:
        ends = pyscenedetect_end_frames(os.path.join(folder, f"{detector}.csv"))
        peers[detector] = peer_summary(detected[detector], evaluate.scores(truth, ends[:-1]))
    cpu = {f"{kind}_cpu": median([r["cpu"] for r in results])
           for kind, results in (("decode", decode), ("shot", shot), ("images", images))}
    return dict({
        "name": name,
        "group": truth.get("group", "test pictures"),
        "size": f"{truth['width']}x{truth['height']}",
        "fps": truth["fps"],
        "frames": truth["frames"],
        "transitions": len(truth["transitions"]),
        "shot_scores": evaluate.scores(truth, boundaries),
        "peers": peers,
        "pyscenedetect_frames": (pyscenedetect_frame_check(video, folder, stamps,
                                                           stream_time_base(video))
                                 if detectors else None),
        "shot_runs_identical": all(t == shot_tables[0] for t in shot_tables),
        "images_tables_identical": all(t == shot_tables[0] for t in images_tables),
        "decode_wall": median([r["wall"] for r in decode]),
        "shot_wall": median([r["wall"] for r in shot]),
        "images_wall": median([r["wall"] for r in images]),
        "shot_peak_mib": median([r["peak_mib"] for r in shot]),
        "images_peak_mib": median([r["peak_mib"] for r in images]),
        "decode_peak_mib": median([r["peak_mib"] for r in decode]),
        "scene_phase_wall": median(scene_phase) if scene_phase else None,
        "stages": stages,
    }, **cpu, **{key + "_per_frame": seconds / truth["frames"] for key, seconds in cpu.items()})


def pooled(all_scores):
    """Scores over several videos, from the summed counts."""
    out = {}
    false_alarms = sum(s["false_alarms"] for s in all_scores)
    for name in ("all", "cuts", "graduals"):
        hits = sum(s[name]["matched"] for s in all_scores)
        total = sum(s[name]["transitions"] for s in all_scores)
        precision = evaluate.ratio(hits, hits + false_alarms)
        recall = evaluate.ratio(hits, total)
        out[name] = {"matched": hits, "transitions": total, "precision": precision,
                     "recall": recall, "f1": evaluate.f1(precision, recall)}
    out["false_alarms"] = false_alarms
    out["boundaries"] = sum(s["boundaries"] for s in all_scores)
    distractors = {}
    for s in all_scores:
        for kind, d in s["distractors"].items():
            into = distractors.setdefault(kind, {"distractors": 0, "fired": 0})
            into["distractors"] += d["distractors"]
            into["fired"] += d["fired"]
    out["distractors"] = distractors
    return out


def number(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def peer_keys(rows):
    return [k for k in PEER_NAMES if rows and all(k in r["peers"] for r in rows)]


def groups_of(rows):
    """(label, rows) for every group present, then the total when there is more than one."""
    out = [(g, [r for r in rows if r["group"] == g]) for g in GROUPS]
    out = [(g, rs) for g, rs in out if rs]
    return out + [("total", rows)] if len(out) > 1 else out


def table(rows, cores):
    """shotscene per video, each group's totals and the corpus total."""
    head = ("| video | group | size | fps | frames | trans. | F1 all | F1 cuts | F1 grad. "
            "| precision | recall | wall s | frames/s | ×decode | ×decode with images "
            "| CPU ms/frame | decode CPU ms/frame | peak MiB |")
    lines = [head, "|" + "---|" * (head.count("|") - 1)]

    def row(label, group, size, fps, frames, transitions, shot, r):
        lines.append(
            f"| {label} | {group} | {size} | {fps} | {frames} | {transitions} "
            f"| {number(shot['all']['f1'])} | {number(shot['cuts']['f1'])} "
            f"| {number(shot['graduals']['f1'])} | {number(shot['all']['precision'])} "
            f"| {number(shot['all']['recall'])} | {r['shot_wall']:.2f} "
            f"| {frames / r['shot_wall']:.0f} | {r['shot_wall'] / r['decode_wall']:.2f} "
            f"| {r['images_wall'] / r['decode_wall']:.2f} "
            f"| {1000 * r['shot_cpu'] / frames:.2f} | {1000 * r['decode_cpu'] / frames:.2f} "
            f"| {r['shot_peak_mib']:.0f} |")

    for r in rows:
        fps = f"{float(Fraction(r['fps'])):.2f}".rstrip("0").rstrip(".")
        row(r["name"], r["group"], r["size"], fps, r["frames"], r["transitions"],
            r["shot_scores"], r)
    # Times add up over the corpus, so the totals are pooled per frame; memory is the largest.
    for label, members in groups_of(rows):
        sums = {key: sum(r[key] for r in members)
                for key in ("shot_wall", "images_wall", "decode_wall", "shot_cpu", "decode_cpu")}
        sums["shot_peak_mib"] = max(r["shot_peak_mib"] for r in members)
        row(f"**{label}**", "", "", "", sum(r["frames"] for r in members),
            sum(r["transitions"] for r in members),
            pooled([r["shot_scores"] for r in members]), sums)
    return "\n".join(lines)


def tool_rows(members):
    """Per tool over a set of videos: pooled scores, frames/s, ×decode, CPU ms/frame."""
    frames = sum(r["frames"] for r in members)
    decode = sum(r["decode_wall"] for r in members)
    tools = [("shotscene", pooled([r["shot_scores"] for r in members]),
              sum(r["shot_wall"] for r in members), sum(r["shot_cpu"] for r in members))]
    for key in peer_keys(members):
        tools.append((PEER_NAMES[key], pooled([r["peers"][key]["scores"] for r in members]),
                      sum(r["peers"][key]["wall"] for r in members),
                      sum(r["peers"][key]["cpu"] for r in members)))
    return [{"tool": name, "scores": scores, "fps": frames / wall, "x_decode": wall / decode,
             "cpu_ms": 1000 * cpu / frames} for name, scores, wall, cpu in tools] + [
        {"tool": "pure decode", "scores": None, "fps": frames / decode, "x_decode": 1.0,
         "cpu_ms": 1000 * sum(r["decode_cpu"] for r in members) / frames}]


def comparison_table(rows):
    """Every tool side by side, per group and in total."""
    lines = ["| group | videos, frames, transitions | tool | F1 all | F1 cuts | F1 grad. "
             "| precision | recall | frames/s | ×decode | CPU ms/frame |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for label, members in groups_of(rows):
        size = (f"{len(members)}, {sum(r['frames'] for r in members)}, "
                f"{sum(r['transitions'] for r in members)}")
        for i, t in enumerate(tool_rows(members)):
            s = t["scores"]
            scores = ("| – | – | – | – | – " if s is None else
                      f"| {number(s['all']['f1'])} | {number(s['cuts']['f1'])} "
                      f"| {number(s['graduals']['f1'])} | {number(s['all']['precision'])} "
                      f"| {number(s['all']['recall'])} ")
            lines.append(f"| {label if i == 0 else ''} | {size if i == 0 else ''} | {t['tool']} "
                         f"{scores}| {t['fps']:.0f} | {t['x_decode']:.2f} | {t['cpu_ms']:.2f} |")
    return "\n".join(lines)


def stage_table(rows):
    """CPU ms per frame by stage, from the run's counters, beside the pure decode's."""
    rows = [r for r in rows if r.get("stages")]
    if not rows:
        return "No stage counters (stage_times_bench was not built)."
    head = ("| video | run | pure decode | " + " | ".join(STAGES)
            + " | all | CPU × pure decode | frames read again |")
    lines = [head, "|" + "---|" * (head.count("|") - 1)]
    for r in rows:
        decode_ms = 1000 * r["decode_cpu"] / r["frames"]
        for kind in ("plain", "images"):
            st = r["stages"][kind]
            cells = " | ".join(number(st["stage_ms"].get(k, 0.0)) for k in STAGES)
            lines.append(f"| {r['name']} | {'-kf_shot -kf_scene' if kind == 'images' else 'tables'} "
                         f"| {decode_ms:.2f} | {cells} | {st['cpu_ms']:.2f} "
                         f"| {st['cpu_ms'] / decode_ms:.2f} | {st['read_again']} |")
    return "\n".join(lines)


def per_video_peers_table(rows):
    keys = peer_keys(rows)
    names = ["shotscene"] + [PEER_NAMES[k] for k in keys]
    lines = ["| video | group | " + " | ".join(f"{n} F1" for n in names) + " | "
             + " | ".join(f"{n} frames/s" for n in names) + " | decode frames/s |"]
    lines.append("|" + "---|" * (3 + 2 * len(names)))
    for r in rows:
        f1s = [r["shot_scores"]["all"]["f1"]] + [r["peers"][k]["scores"]["all"]["f1"]
                                                 for k in keys]
        walls = [r["shot_wall"]] + [r["peers"][k]["wall"] for k in keys]
        lines.append(f"| {r['name']} | {r['group']} | " + " | ".join(number(x) for x in f1s)
                     + " | " + " | ".join(f"{r['frames'] / w:.0f}" for w in walls)
                     + f" | {r['frames'] / r['decode_wall']:.0f} |")
    return "\n".join(lines)


def distractor_table(rows):
    keys = peer_keys(rows)
    names = ["shotscene"] + [PEER_NAMES[k] for k in keys]
    lines = ["| group | distractor | in corpus | " + " | ".join(f"{n} fired" for n in names)
             + " |", "|" + "---|" * (3 + len(names))]
    for label, members in groups_of(rows):
        tools = [pooled([r["shot_scores"] for r in members])] + [
            pooled([r["peers"][k]["scores"] for r in members]) for k in keys]
        for i, kind in enumerate(sorted(tools[0]["distractors"])):
            fired = [t["distractors"].get(kind, {"fired": 0})["fired"] for t in tools]
            lines.append(f"| {label if i == 0 else ''} | {kind} "
                         f"| {tools[0]['distractors'][kind]['distractors']} | "
                         + " | ".join(str(x) for x in fired) + " |")
        lines.append("| | false alarms, all | | " + " | ".join(
            f"{t['false_alarms']} of {t['boundaries']} boundaries" for t in tools) + " |")
    return "\n".join(lines)


def frame_number_note(rows):
    checked = [r for r in rows if r.get("pyscenedetect_frames")]
    if not checked:
        return ""
    wrong = sum(r["pyscenedetect_frames"]["wrong"] for r in checked)
    past = [r["name"] for r in checked if r["pyscenedetect_frames"]["past_the_end"]]
    rows_total = sum(r["pyscenedetect_frames"]["rows"] for r in checked)
    text = (f"PySceneDetect's frame numbers (from time stamps) against the decoded frames: of "
            f"{rows_total} frame rows of its statistics on {len(checked)} videos, "
            f"{wrong} carry a time that is not that of the decoded frame of the same number")
    if past:
        text += (f"; on {len(past)} of them ({', '.join(past)}) it reads "
                 f"{sum(r['pyscenedetect_frames']['past_the_end'] for r in checked)} frame(s) in "
                 f"all past the last decoded one (OpenCV's reader), which only lengthens its "
                 f"last scene")
    return text + "."


def detail_lines(rows, scores_of):
    lines = []
    for r in rows:
        s = scores_of(r)
        missed = ", ".join(f"{t['type']} {t['first']}–{t['last']}"
                           + (f" ({t['effect']})" if t.get("effect") not in (None, "cut") else "")
                           for t in s["missed"]) or "none"
        alarms = ", ".join(str(b) for b in s["unmatched_boundaries"]) or "none"
        lines.append(f"- {r['name']}: missed {missed}; false alarms after frames {alarms}")
    return "\n".join(lines)


# The long videos: a one-minute 1080p reel of different sources, hard cuts every five
# seconds, and the reel played over and over with a hue that jumps every seven seconds,
# so no minute repeats the one before. Fast to encode, which is all they need.
LONG_VERSION = 1
LONG_SIZE = (1920, 1080)
LONG_RATE = 30
LONG_SEGMENT_SECONDS = 5
LONG_SOURCES = [
    "testsrc2=s={s}:r={r}",
    "smptehdbars=s={s}:r={r}",
    "mandelbrot=s=640x360:r={r},scale={w}:{h}",
    "life=s=480x270:r={r}:mold=10:ratio=0.3:seed=1:life_color=0x40c0ff,"
    "scale={w}:{h}:flags=neighbor",
    "gradients=s=960x540:r={r}:n=3:speed=0.02:seed=2,scale={w}:{h}",
    "testsrc=s={s}:r={r}",
    "rgbtestsrc=s={s}:r={r}",
    "sierpinski=s=640x360:r={r}:seed=3,scale={w}:{h}",
    "cellauto=s=480x270:r={r}:rule=110:seed=4,scale={w}:{h}:flags=neighbor",
    "colorspectrum=s={s}:r={r}",
    "pal75bars=s={s}:r={r}",
    "yuvtestsrc=s={s}:r={r}",
]
LONG_MINUTES = [1, 30]
LONG_ENCODE = ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "30", "-pix_fmt", "yuv420p",
               "-fps_mode", "passthrough", "-movflags", "+faststart"]


def make_long_videos():
    """Makes the long videos in bench/work/long/ once; later runs find them there."""
    folder = os.path.join(WORK, "long", f"v{LONG_VERSION}")
    os.makedirs(folder, exist_ok=True)
    w, h = LONG_SIZE
    segment = LONG_SEGMENT_SECONDS * LONG_RATE
    reel = os.path.join(folder, "reel.mp4")
    # Encoding is not measured: it yields to whatever else runs on the machine.
    nice = ["nice", "-n", "10", "ffmpeg", "-v", "error", "-y"]
    if not os.path.exists(reel):
        log("making the one-minute reel")
        parts = [source.format(s=f"{w}x{h}", w=w, h=h, r=LONG_RATE)
                 + f",format=yuv420p,trim=end_frame={segment},setpts=PTS-STARTPTS[s{i}]"
                 for i, source in enumerate(LONG_SOURCES)]
        graph = ";".join(parts) + ";" + "".join(f"[s{i}]" for i in range(len(parts))) \
            + f"concat=n={len(parts)}:v=1:a=0,settb=1/{LONG_RATE},setpts=N[out]"
        subprocess.run(nice + ["-filter_complex", graph, "-map", "[out]"] + LONG_ENCODE
                       + [reel + ".part.mp4"], check=True)
        os.replace(reel + ".part.mp4", reel)
    reel_seconds = len(LONG_SOURCES) * LONG_SEGMENT_SECONDS
    videos = []
    for minutes in LONG_MINUTES:
        video = os.path.join(folder, f"long_{minutes}min.mp4")
        frames = minutes * 60 * LONG_RATE
        if not os.path.exists(video):
            log(f"making the {minutes}-minute video")
            loops = -(-minutes * 60 // reel_seconds) - 1
            subprocess.run(nice + ["-stream_loop", str(loops), "-i", reel, "-vf",
                                   f"settb=1/{LONG_RATE},setpts=N,"
                                   f"hue=h='mod(floor(t/7)*137,360)'", "-frames:v", str(frames)]
                           + LONG_ENCODE + [video + ".part.mp4"], check=True)
            os.replace(video + ".part.mp4", video)
        videos.append((video, minutes, frames))
    return videos


def packet_count(video):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", video],
                         check=True, capture_output=True, text=True).stdout
    return int(out.strip().split(",")[0])


def measure_long(shotscene, videos):
    rows = []
    for video, minutes, frames in videos:
        counted = packet_count(video)
        if counted != frames:
            raise RuntimeError(f"{video} has {counted} frames, {frames} expected")
        name, folder, link = linked_video(video)
        log(f"measuring {name}")
        decode = timed(["ffmpeg", "-v", "error", "-i", video, "-f", "null", "-"])
        shot = timed([shotscene, link], cwd=folder)
        with open(os.path.join(folder, name + "_shots.txt")) as f:
            shots = sum(1 for line in f if line.strip())
        rows.append({"name": name, "minutes": minutes, "frames": frames, "shots": shots,
                     "decode_wall": decode["wall"], "decode_cpu": decode["cpu"],
                     "decode_peak_mib": decode["peak_mib"], "shot_wall": shot["wall"],
                     "shot_cpu": shot["cpu"], "shot_peak_mib": shot["peak_mib"],
                     "decode_cpu_per_frame": decode["cpu"] / frames,
                     "shot_cpu_per_frame": shot["cpu"] / frames})
    return rows


def long_table(rows):
    lines = ["| video | minutes | frames | shots | wall s | frames/s | ×decode | CPU ms/frame "
             "| decode CPU ms/frame | peak MiB | decode peak MiB |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in rows:
        lines.append(f"| {r['name']} | {r['minutes']} | {r['frames']} | {r['shots']} "
                     f"| {r['shot_wall']:.2f} | {r['frames'] / r['shot_wall']:.0f} "
                     f"| {r['shot_wall'] / r['decode_wall']:.2f} "
                     f"| {1000 * r['shot_cpu'] / r['frames']:.2f} "
                     f"| {1000 * r['decode_cpu'] / r['frames']:.2f} "
                     f"| {r['shot_peak_mib']:.0f} | {r['decode_peak_mib']:.0f} |")
    return "\n".join(lines)


def write_long_results(label, rows, revision, load_start, load_end):
    os.makedirs(RESULTS, exist_ok=True)
    today = datetime.date.today().isoformat()
    first, last = rows[0], rows[-1]
    text = f"""# Memory and speed with length

Measured {today} on {describe_machine() or 'unknown processor'}, shotscene at {revision}.
Cores: {describe_cores(load_start, load_end)}
One run each of `shotscene V` and of `ffmpeg -v error -i V -f null -` on {LONG_SIZE[0]}×{LONG_SIZE[1]} videos at {LONG_RATE} frames/s (libx264 ultrafast, crf 30): a one-minute reel of {len(LONG_SOURCES)} test sources, {LONG_SEGMENT_SECONDS} s each with hard cuts between them, played over and over, its hue jumping every 7 s.

{long_table(rows)}

From {first['minutes']} to {last['minutes']} minutes ({last['frames'] / first['frames']:.0f} × the frames) shotscene's peak memory went from {first['shot_peak_mib']:.0f} to {last['shot_peak_mib']:.0f} MiB ({last['shot_peak_mib'] / first['shot_peak_mib']:.2f} ×).
"""
    with open(os.path.join(RESULTS, label + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(RESULTS, label + ".json"), "w") as f:
        json.dump({"date": today, "cores": core_count(), "cpus": measured_cpus(),
                   "load_start": load_start, "load_end": load_end, "videos": rows}, f, indent=1)
    return text


def describe_machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model


def git_revision():
    try:
        out = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", ROOT, "status", "--porcelain", "--", "src"],
                               capture_output=True, text=True).stdout.strip()
        return out + (" with local changes under src/" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def describe_cores(load_start, load_end):
    """Which cores the measured commands ran on and how busy the machine was around them."""
    cpus = measured_cpus()
    pinned = (f" (confined to CPUs {','.join(map(str, cpus))})" if MEASURED_CPUS else "")
    return (f"{len(cpus)} cores{pinned}; load average (1, 5, 15 min) "
            f"{', '.join(f'{x:.2f}' for x in load_start)} before the first measured command, "
            f"{', '.join(f'{x:.2f}' for x in load_end)} after the last.")


def peer_sentence(rows):
    keys = [k for k in peer_keys(rows) if k in PYSCENEDETECT_DETECTORS]
    if not keys:
        return "; PySceneDetect was not there"
    return ("; PySceneDetect 0.7.1 (" + os.path.relpath(PYSCENEDETECT, ROOT) + ") as `"
            + f"{PYSCENEDETECT_PYTHON} -m scenedetect -q -c EMPTY -i V -o DIR detect-DETECTOR "
            "list-scenes -q -f DETECTOR.csv` with DETECTOR " + " and ".join(keys)
            + " at their defaults (EMPTY an empty configuration file)")


def write_results(label, rows, cores, elapsed, build_seconds, corpus_seconds, runs,
                  corpus_folder, revision, load_start, load_end):
    os.makedirs(RESULTS, exist_ok=True)
    today = datetime.date.today().isoformat()
    scene = [r["scene_phase_wall"] for r in rows if r["scene_phase_wall"] is not None]
    total_wall = sum(r["shot_wall"] for r in rows)
    scene_note = (f"Of shotscene's {total_wall:.2f} s, the scene phase (from its first line "
                  f"naming scenes to the end) took {sum(scene):.2f} s "
                  f"({100 * sum(scene) / total_wall:.0f} %)."
                  if scene else "shotscene printed no scene phase in these runs.")
    same = all(r["shot_runs_identical"] for r in rows)
    images_same = all(r["images_tables_identical"] for r in rows)
    peers_text = "\n\n".join(
        f"## {PEER_NAMES[k]}: misses and false alarms\n"
        + detail_lines(rows, lambda r, k=k: r["peers"][k]["scores"]) for k in peer_keys(rows))
    text = f"""# Benchmark results

Measured {today} on {cores} cores ({describe_machine() or 'unknown processor'}), shotscene at {revision}, corpus {os.path.basename(corpus_folder)}.
Cores: {describe_cores(load_start, load_end)}
Timing figures are medians of {runs} runs. `×decode` is a tool's wall time over that of `ffmpeg -v error -i V -f null -` on the same file in the same run; `×decode with images` the same for `shotscene V -kf_shot -kf_scene`.
`CPU ms/frame` is user + system time (GNU time) per frame.
Peers: `ffmpeg -i V -vf "{PEER_FILTER}" -f null -`{peer_sentence(rows)}.
Totals pool the matches and the seconds of their videos; the total peak memory is the largest of any video.

## Every tool, per group

{comparison_table(rows)}

## Per video

{per_video_peers_table(rows)}

{table(rows, cores)}

## Where shotscene's CPU goes

CPU ms per frame by stage, from the run's own thread CPU counters (one run each; `decode` holds the codec's threads, found as the process's CPU beyond the run's own threads; `waiting` is those threads' time in hand-offs; `unclocked` the process's CPU no stage counted), beside the pure decode's CPU ms per frame (GNU time).

{stage_table(rows)}

## Distractors

{distractor_table(rows)}

{frame_number_note(rows)}
{scene_note}
The {runs} runs of shotscene gave {'identical' if same else 'DIFFERENT'} shot tables on every video; the runs writing images gave {'the same' if images_same else 'DIFFERENT'} shot tables.
The whole benchmark took {elapsed / 60:.1f} min: {build_seconds / 60:.1f} min building, {corpus_seconds / 60:.1f} min making (or finding) the corpus.

## shotscene: misses and false alarms (boundary = last frame before the change)
{detail_lines(rows, lambda r: r["shot_scores"])}

## ffmpeg scene > 0.3: misses and false alarms
{detail_lines(rows, lambda r: r["peers"]["ffmpeg"]["scores"])}

{peers_text}
"""
    with open(os.path.join(RESULTS, label + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(RESULTS, label + ".json"), "w") as f:
        json.dump({"date": today, "revision": revision, "cores": cores, "cpus": measured_cpus(),
                   "runs": runs, "peers": {k: PEER_NAMES[k] for k in peer_keys(rows)},
                   "load_start": load_start, "load_end": load_end, "videos": rows}, f, indent=1)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", action="append", help="this video only (repeatable)")
    parser.add_argument("--label",
                        help="results go to bench/results/LABEL.md and .json (default latest, "
                             "or long with --long; the plot is drawn for latest only)")
    parser.add_argument("--cores", type=int, metavar="N",
                        help="run every measured command on the first N CPUs this process "
                             "may use (default all of them)")
    parser.add_argument("--long", action="store_true",
                        help="instead of the corpus: peak memory and ×decode of one run on a "
                             "1-minute and a 30-minute 1080p video (made once in bench/work/long)")
    parser.add_argument("--corpus", metavar="DIR", help="corpus root (default bench/corpus)")
    parser.add_argument("--no-setup", action="store_true", help="skip scripts/setup.sh")
    parser.add_argument("--no-build", action="store_true", help="use the built binary as it is")
    parser.add_argument("--from-commit", metavar="REV",
                        help="build this commit's tree (exported, so work in progress in a "
                             "shared working tree stays out) instead of the working tree")
    args = parser.parse_args()
    began = time.perf_counter()
    if args.label is None:
        args.label = "long" if args.long else "latest"
    if args.cores is not None:
        available = sorted(os.sched_getaffinity(0))
        if not 1 <= args.cores <= len(available):
            parser.error(f"--cores must be between 1 and {len(available)}")
        global MEASURED_CPUS
        MEASURED_CPUS = available[:args.cores]

    peer_there = os.path.isdir(os.path.join(PYSCENEDETECT, "scenedetect"))
    if not args.no_setup:
        subprocess.run([os.path.join(ROOT, "scripts", "setup.sh")] + EXTRA_PACKAGES
                       + (PYSCENEDETECT_PACKAGES if peer_there and not args.long else []),
                       check=True)
    source = ROOT
    revision = git_revision()
    build = os.environ.get("BUILD_DIR", os.path.join(WORK, "build"))
    if args.from_commit:
        commit = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", args.from_commit],
                                check=True, capture_output=True, text=True).stdout.strip()
        source = os.path.join(WORK, "source-" + commit)
        build = os.path.join(WORK, "build-" + commit)
        revision = commit
        if not os.path.isdir(source):
            os.makedirs(source)
            archive = subprocess.Popen(["git", "-C", ROOT, "archive", commit],
                                       stdout=subprocess.PIPE)
            subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
            archive.wait()
    build_start = time.perf_counter()
    if not args.no_build:
        log(f"building shotscene (Release) in {build}")
        # With the benchmark programs: the stage counters are read through one of them.
        subprocess.run([os.path.join(source, "scripts", "build.sh"), "-DSHOTSCENE_BENCH=ON"],
                       check=True, env=dict(os.environ, BUILD_DIR=build, BUILD_TYPE="Release"),
                       stdout=subprocess.DEVNULL)
    shotscene = os.path.join(build, "shotscene")
    global STAGE_TIMES
    STAGE_TIMES = os.path.join(build, "bench", "stage_times_bench")  # absent: no stage table
    build_seconds = time.perf_counter() - build_start

    if args.long:
        videos = make_long_videos()
        load_start = load_average()
        rows = measure_long(shotscene, videos)
        load_end = load_average()
        write_long_results(args.label, rows, revision, load_start, load_end)
        print(describe_cores(load_start, load_end) + "\n")
        print(long_table(rows))
        print(f"\nwrote {os.path.relpath(os.path.join(RESULTS, args.label + '.md'), ROOT)}")
        return

    log("checking the evaluator")
    subprocess.run([os.path.join(HERE, "evaluate"), "--self-test"], check=True,
                   stderr=subprocess.DEVNULL)

    corpus_start = time.perf_counter()
    command = [os.path.join(HERE, "make_corpus")]
    if args.corpus:
        command += ["--out", args.corpus]
    for name in args.only or []:
        command += ["--only", name]
    corpus = subprocess.run(command, check=True, stdout=subprocess.PIPE,
                            text=True).stdout.strip().splitlines()[-1]
    corpus_seconds = time.perf_counter() - corpus_start

    os.makedirs(WORK, exist_ok=True)
    detectors = PYSCENEDETECT_DETECTORS if pyscenedetect_available() else []
    rows = []
    load_start = load_average()
    for entry in sorted(os.listdir(corpus)):
        if not entry.endswith(".mp4") or ".part" in entry:
            continue
        name = entry[:-4]
        if args.only and name not in args.only:
            continue
        with open(os.path.join(corpus, name + ".json")) as f:
            truth = json.load(f)
        log(f"measuring {name}")
        rows.append(measure_video(shotscene, os.path.join(corpus, entry), truth, args.runs,
                                  detectors))

    load_end = load_average()
    cores = core_count()
    elapsed = time.perf_counter() - began
    write_results(args.label, rows, cores, elapsed, build_seconds, corpus_seconds, args.runs,
                  corpus, revision, load_start, load_end)
    print(describe_cores(load_start, load_end) + "\n")
    print(comparison_table(rows))
    print()
    print(per_video_peers_table(rows))
    print()
    print(table(rows, cores))
    print()
    print(stage_table(rows))
    print()
    print(distractor_table(rows))
    print()
    print(frame_number_note(rows))
    print(f"\nwrote {os.path.relpath(os.path.join(RESULTS, args.label + '.md'), ROOT)}"
          f" in {elapsed / 60:.1f} min")
    if args.label == "latest":
        if shutil.which("gnuplot"):
            subprocess.run([os.path.join(HERE, "plot")], check=True)
        else:
            log("gnuplot is missing: no plot")


if __name__ == "__main__":
    main()
