#!/usr/bin/env python3
"""Builds shotscene in Release, runs it over the corpus and prints one table of accuracy,
speed against a pure decode, peak memory, and the same accuracy for ffmpeg's own
scene-change score as a peer. Writes bench/results/latest.md and latest.json, then the plot.

    bench/run [--runs N] [--only NAME]... [--cores N] [--from-commit REV] [--label NAME]
              [--corpus DIR] [--no-setup] [--no-build]
    bench/run --long [--cores N] ...     memory and speed on a 1-minute and a 30-minute video

Environment: BUILD_DIR (default bench/work/build) is where shotscene is built.
Every timing figure is the median of N runs (default 3); per video the runs alternate
decode, shotscene, shotscene writing its keyframe images, peer, so a slow spell of the
machine hits all four alike.
"""
import argparse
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


def timed(command, cwd=None):
    """Runs command under GNU time; returns wall seconds, CPU seconds (user + system),
    peak resident MiB, the stdout lines with the seconds at which each arrived, and stderr."""
    usage_path = os.path.join(WORK, "time.out")
    stderr_path = os.path.join(WORK, "stderr.out")
    with open(stderr_path, "w") as stderr_file:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-v", "-o", usage_path] + command, cwd=cwd,
                                   stdout=subprocess.PIPE, stderr=stderr_file, text=True,
                                   preexec_fn=confine)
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


def measure_video(shotscene, video, truth, runs):
    name, folder, link = linked_video(video)
    # The run with images gets a folder of its own, so its tables and images stay apart.
    images_folder = os.path.join(folder, "images")
    os.makedirs(images_folder)
    images_link = os.path.join(images_folder, os.path.basename(video))
    os.symlink(os.path.abspath(video), images_link)
    stamps = frame_stamps(video)

    decode, shot, images, peer = [], [], [], []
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

    boundaries = evaluate.read_boundaries(os.path.join(folder, "run1_shots.txt"))
    peer_rows = evaluate.shot_rows_from_first_frames(peer_firsts, truth["frames"])
    with open(os.path.join(folder, name + "_peer_shots.txt"), "w") as f:
        f.writelines(f"{a} {b}\n" for a, b in peer_rows)
    peer_boundaries = [b for _, b in peer_rows[:-1]]
    cpu = {f"{kind}_cpu": median([r["cpu"] for r in results])
           for kind, results in (("decode", decode), ("shot", shot), ("images", images),
                                 ("peer", peer))}
    return dict({
        "name": name,
        "size": f"{truth['width']}x{truth['height']}",
        "fps": truth["fps"],
        "frames": truth["frames"],
        "transitions": len(truth["transitions"]),
        "shot_scores": evaluate.scores(truth, boundaries),
        "peer_scores": evaluate.scores(truth, peer_boundaries),
        "shot_runs_identical": all(t == shot_tables[0] for t in shot_tables),
        "images_tables_identical": all(t == shot_tables[0] for t in images_tables),
        "decode_wall": median([r["wall"] for r in decode]),
        "shot_wall": median([r["wall"] for r in shot]),
        "images_wall": median([r["wall"] for r in images]),
        "peer_wall": median([r["wall"] for r in peer]),
        "shot_peak_mib": median([r["peak_mib"] for r in shot]),
        "images_peak_mib": median([r["peak_mib"] for r in images]),
        "decode_peak_mib": median([r["peak_mib"] for r in decode]),
        "peer_peak_mib": median([r["peak_mib"] for r in peer]),
        "scene_phase_wall": median(scene_phase) if scene_phase else None,
    }, **cpu, **{key + "_per_frame": seconds / truth["frames"] for key, seconds in cpu.items()})


def pooled(rows, key):
    """Scores over the whole corpus, from the summed counts."""
    out = {}
    false_alarms = sum(r[key]["false_alarms"] for r in rows)
    for name in ("all", "cuts", "graduals"):
        hits = sum(r[key][name]["matched"] for r in rows)
        total = sum(r[key][name]["transitions"] for r in rows)
        precision = evaluate.ratio(hits, hits + false_alarms)
        recall = evaluate.ratio(hits, total)
        out[name] = {"matched": hits, "transitions": total, "precision": precision,
                     "recall": recall, "f1": evaluate.f1(precision, recall)}
    out["false_alarms"] = false_alarms
    out["boundaries"] = sum(r[key]["boundaries"] for r in rows)
    distractors = {}
    for r in rows:
        for kind, d in r[key]["distractors"].items():
            into = distractors.setdefault(kind, {"distractors": 0, "fired": 0})
            into["distractors"] += d["distractors"]
            into["fired"] += d["fired"]
    out["distractors"] = distractors
    return out


def number(value, digits=2):
    return "–" if value is None else f"{value:.{digits}f}"


def table(rows, cores):
    head = ("| video | size | fps | frames | trans. | F1 all | F1 cuts | F1 grad. | wall s "
            "| frames/s | ×decode | ×decode with images | CPU ms/frame | decode CPU ms/frame "
            "| peak MiB | peer F1 all | peer F1 cuts | peer F1 grad. | peer frames/s "
            "| peer CPU ms/frame |")
    lines = [head, "|" + "---|" * (head.count("|") - 1)]

    def row(label, size, fps, frames, transitions, shot, peer, r):
        lines.append(
            f"| {label} | {size} | {fps} | {frames} | {transitions} "
            f"| {number(shot['all']['f1'])} | {number(shot['cuts']['f1'])} "
            f"| {number(shot['graduals']['f1'])} | {r['shot_wall']:.2f} "
            f"| {frames / r['shot_wall']:.0f} | {r['shot_wall'] / r['decode_wall']:.2f} "
            f"| {r['images_wall'] / r['decode_wall']:.2f} "
            f"| {1000 * r['shot_cpu'] / frames:.2f} | {1000 * r['decode_cpu'] / frames:.2f} "
            f"| {r['shot_peak_mib']:.0f} "
            f"| {number(peer['all']['f1'])} | {number(peer['cuts']['f1'])} "
            f"| {number(peer['graduals']['f1'])} | {frames / r['peer_wall']:.0f} "
            f"| {1000 * r['peer_cpu'] / frames:.2f} |")

    for r in rows:
        fps = f"{float(Fraction(r['fps'])):.2f}".rstrip("0").rstrip(".")
        row(r["name"], r["size"], fps, r["frames"], r["transitions"], r["shot_scores"],
            r["peer_scores"], r)
    # Times add up over the corpus, so the totals are pooled per frame; memory is the largest.
    sums = {key: sum(r[key] for r in rows)
            for key in ("shot_wall", "images_wall", "decode_wall", "peer_wall", "shot_cpu",
                        "decode_cpu", "peer_cpu")}
    sums["shot_peak_mib"] = max(r["shot_peak_mib"] for r in rows)
    row("**total**", "", "", sum(r["frames"] for r in rows), sum(r["transitions"] for r in rows),
        pooled(rows, "shot_scores"), pooled(rows, "peer_scores"), sums)
    return "\n".join(lines)


def distractor_table(rows):
    shot = pooled(rows, "shot_scores")
    peer = pooled(rows, "peer_scores")
    lines = ["| distractor | in corpus | shotscene fired | peer fired |", "|---|---|---|---|"]
    for kind in sorted(shot["distractors"]):
        s, p = shot["distractors"][kind], peer["distractors"].get(kind, {"fired": 0})
        lines.append(f"| {kind} | {s['distractors']} | {s['fired']} | {p['fired']} |")
    lines.append(f"| false alarms, all | | {shot['false_alarms']} of {shot['boundaries']} "
                 f"boundaries | {peer['false_alarms']} of {peer['boundaries']} boundaries |")
    return "\n".join(lines)


def detail_lines(rows, key):
    lines = []
    for r in rows:
        s = r[key]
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
    text = f"""# Benchmark results

Measured {today} on {cores} cores ({describe_machine() or 'unknown processor'}), shotscene at {revision}, corpus {os.path.basename(corpus_folder)}.
Cores: {describe_cores(load_start, load_end)}
Timing figures are medians of {runs} runs. `×decode` is shotscene's wall time over that of `ffmpeg -v error -i V -f null -` on the same file in the same run; `×decode with images` the same for `shotscene V -kf_shot -kf_scene`.
`CPU ms/frame` is user + system time (GNU time) per frame, of shotscene, of the pure decode and of the peer.
Peer: `ffmpeg -i V -vf "{PEER_FILTER}" -f null -`.
Totals pool the matches and the seconds of all videos; the total peak memory is the largest of any video.

{table(rows, cores)}

{distractor_table(rows)}

{scene_note}
The {runs} runs of shotscene gave {'identical' if same else 'DIFFERENT'} shot tables on every video; the runs writing images gave {'the same' if images_same else 'DIFFERENT'} shot tables.
The whole benchmark took {elapsed / 60:.1f} min: {build_seconds / 60:.1f} min building, {corpus_seconds / 60:.1f} min making (or finding) the corpus.

## shotscene: misses and false alarms (boundary = last frame before the change)
{detail_lines(rows, "shot_scores")}

## Peer: misses and false alarms
{detail_lines(rows, "peer_scores")}
"""
    with open(os.path.join(RESULTS, label + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(RESULTS, label + ".json"), "w") as f:
        json.dump({"date": today, "cores": cores, "cpus": measured_cpus(), "runs": runs,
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

    if not args.no_setup:
        subprocess.run([os.path.join(ROOT, "scripts", "setup.sh")] + EXTRA_PACKAGES, check=True)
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
        subprocess.run([os.path.join(source, "scripts", "build.sh")], check=True,
                       env=dict(os.environ, BUILD_DIR=build, BUILD_TYPE="Release"),
                       stdout=subprocess.DEVNULL)
    shotscene = os.path.join(build, "shotscene")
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
        rows.append(measure_video(shotscene, os.path.join(corpus, entry), truth, args.runs))

    load_end = load_average()
    cores = core_count()
    elapsed = time.perf_counter() - began
    write_results(args.label, rows, cores, elapsed, build_seconds, corpus_seconds, args.runs,
                  corpus, revision, load_start, load_end)
    print(describe_cores(load_start, load_end) + "\n")
    print(table(rows, cores))
    print()
    print(distractor_table(rows))
    print(f"\nwrote {os.path.relpath(os.path.join(RESULTS, args.label + '.md'), ROOT)}"
          f" in {elapsed / 60:.1f} min")
    if args.label == "latest":
        if shutil.which("gnuplot"):
            subprocess.run([os.path.join(HERE, "plot")], check=True)
        else:
            log("gnuplot is missing: no plot")


if __name__ == "__main__":
    main()
