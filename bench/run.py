#!/usr/bin/env python3
"""Builds shotscene in Release, runs it over the corpus and prints one table of accuracy,
speed against a pure decode, peak memory, and the same accuracy for ffmpeg's own
scene-change score as a peer. Writes bench/results/latest.md and latest.json, then the plot.

    bench/run [--runs N] [--only NAME]... [--from-commit REV] [--label NAME] [--corpus DIR]
              [--no-setup] [--no-build]

Environment: BUILD_DIR (default bench/work/build) is where shotscene is built.
Every timing figure is the median of N runs (default 3); per video the runs alternate
decode, shotscene, peer, so a slow spell of the machine hits all three alike.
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


def core_count():
    return len(os.sched_getaffinity(0))


def timed(command, cwd=None):
    """Runs command under GNU time; returns wall seconds, peak resident MiB, the stdout
    lines with the seconds at which each arrived, and stderr."""
    usage_path = os.path.join(WORK, "time.out")
    stderr_path = os.path.join(WORK, "stderr.out")
    with open(stderr_path, "w") as stderr_file:
        start = time.perf_counter()
        process = subprocess.Popen(["/usr/bin/time", "-v", "-o", usage_path] + command, cwd=cwd,
                                   stdout=subprocess.PIPE, stderr=stderr_file, text=True)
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
    return {"wall": wall, "peak_mib": peak_kib / 1024, "lines": lines, "stderr": stderr}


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


def measure_video(shotscene, video, truth, runs):
    name = os.path.splitext(os.path.basename(video))[0]
    folder = os.path.join(WORK, "run", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    # The tool writes its results beside the video: give it a link in a folder of its own.
    link = os.path.join(folder, os.path.basename(video))
    os.symlink(os.path.abspath(video), link)
    stamps = frame_stamps(video)

    decode, shot, peer = [], [], []
    shot_tables = []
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
    return {
        "name": name,
        "size": f"{truth['width']}x{truth['height']}",
        "fps": truth["fps"],
        "frames": truth["frames"],
        "transitions": len(truth["transitions"]),
        "shot_scores": evaluate.scores(truth, boundaries),
        "peer_scores": evaluate.scores(truth, peer_boundaries),
        "shot_runs_identical": all(t == shot_tables[0] for t in shot_tables),
        "decode_wall": median([r["wall"] for r in decode]),
        "shot_wall": median([r["wall"] for r in shot]),
        "peer_wall": median([r["wall"] for r in peer]),
        "shot_peak_mib": median([r["peak_mib"] for r in shot]),
        "decode_peak_mib": median([r["peak_mib"] for r in decode]),
        "peer_peak_mib": median([r["peak_mib"] for r in peer]),
        "scene_phase_wall": median(scene_phase) if scene_phase else None,
    }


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
            "| frames/s | ×decode | peak MiB | peer F1 all | peer F1 cuts | peer F1 grad. "
            "| peer frames/s |")
    lines = [head, "|" + "---|" * (head.count("|") - 1)]

    def row(label, size, fps, frames, transitions, shot, peer, shot_wall, decode_wall,
            peer_wall, peak):
        lines.append(
            f"| {label} | {size} | {fps} | {frames} | {transitions} "
            f"| {number(shot['all']['f1'])} | {number(shot['cuts']['f1'])} "
            f"| {number(shot['graduals']['f1'])} | {shot_wall:.2f} | {frames / shot_wall:.0f} "
            f"| {shot_wall / decode_wall:.2f} | {peak:.0f} "
            f"| {number(peer['all']['f1'])} | {number(peer['cuts']['f1'])} "
            f"| {number(peer['graduals']['f1'])} | {frames / peer_wall:.0f} |")

    for r in rows:
        fps = f"{float(Fraction(r['fps'])):.2f}".rstrip("0").rstrip(".")
        row(r["name"], r["size"], fps, r["frames"], r["transitions"], r["shot_scores"],
            r["peer_scores"], r["shot_wall"], r["decode_wall"], r["peer_wall"],
            r["shot_peak_mib"])
    row("**total**", "", "", sum(r["frames"] for r in rows), sum(r["transitions"] for r in rows),
        pooled(rows, "shot_scores"), pooled(rows, "peer_scores"),
        sum(r["shot_wall"] for r in rows), sum(r["decode_wall"] for r in rows),
        sum(r["peer_wall"] for r in rows), max(r["shot_peak_mib"] for r in rows))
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


def write_results(label, rows, cores, elapsed, build_seconds, corpus_seconds, runs,
                  corpus_folder, revision):
    os.makedirs(RESULTS, exist_ok=True)
    today = datetime.date.today().isoformat()
    scene = [r["scene_phase_wall"] for r in rows if r["scene_phase_wall"] is not None]
    total_wall = sum(r["shot_wall"] for r in rows)
    scene_note = (f"Of shotscene's {total_wall:.2f} s, the scene phase (from its first line "
                  f"naming scenes to the end) took {sum(scene):.2f} s "
                  f"({100 * sum(scene) / total_wall:.0f} %)."
                  if scene else "shotscene printed no scene phase in these runs.")
    same = all(r["shot_runs_identical"] for r in rows)
    text = f"""# Benchmark results

Measured {today} on {cores} cores ({describe_machine() or 'unknown processor'}), shotscene at {revision}, corpus {os.path.basename(corpus_folder)}.
Timing figures are medians of {runs} runs. `×decode` is shotscene's wall time over that of `ffmpeg -v error -i V -f null -` on the same file in the same run.
Peer: `ffmpeg -i V -vf "{PEER_FILTER}" -f null -`.
Totals pool the matches of all videos; the total peak memory is the largest of any video.

{table(rows, cores)}

{distractor_table(rows)}

{scene_note}
The {runs} runs of shotscene gave {'identical' if same else 'DIFFERENT'} shot tables on every video.
The whole benchmark took {elapsed / 60:.1f} min: {build_seconds / 60:.1f} min building, {corpus_seconds / 60:.1f} min making (or finding) the corpus.

## shotscene: misses and false alarms (boundary = last frame before the change)
{detail_lines(rows, "shot_scores")}

## Peer: misses and false alarms
{detail_lines(rows, "peer_scores")}
"""
    with open(os.path.join(RESULTS, label + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(RESULTS, label + ".json"), "w") as f:
        json.dump({"date": today, "cores": cores, "runs": runs, "videos": rows}, f, indent=1)
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", action="append", help="this video only (repeatable)")
    parser.add_argument("--label", default="latest",
                        help="results go to bench/results/LABEL.md and .json (default latest; "
                             "the plot is drawn for latest only)")
    parser.add_argument("--corpus", metavar="DIR", help="corpus root (default bench/corpus)")
    parser.add_argument("--no-setup", action="store_true", help="skip scripts/setup.sh")
    parser.add_argument("--no-build", action="store_true", help="use the built binary as it is")
    parser.add_argument("--from-commit", metavar="REV",
                        help="build this commit's tree (exported, so work in progress in a "
                             "shared working tree stays out) instead of the working tree")
    args = parser.parse_args()
    began = time.perf_counter()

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

    cores = core_count()
    elapsed = time.perf_counter() - began
    write_results(args.label, rows, cores, elapsed, build_seconds, corpus_seconds, args.runs,
                  corpus, revision)
    print(f"{cores} cores\n")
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
