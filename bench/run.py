#!/usr/bin/env python3
"""Builds shotscene in Release, runs it over the corpus and prints tables of accuracy,
speed against a pure decode and peak memory, beside the same for the peers: ffmpeg's own
scene-change score and, where ../shared/peers/pyscenedetect is beside the clone,
PySceneDetect's content and adaptive detectors. Per video, per group (test pictures, real
footage) and in total. Writes bench/results/latest.md and latest.json, then the plot.

    bench/run [--runs N] [--only NAME]... [--cores N] [--from-commit REV] [--label NAME]
              [--corpus DIR] [--no-setup] [--no-build]
    bench/run --long [--cores N] ...     memory and speed on a 1-minute and a 30-minute video
    bench/run --speed [--cores N] [--minutes 1,30,120] [--sizes 360p,...] ...
                                         the speed table: 360p to 2160p, 1 to 120 minutes,
                                         with and without images, beside the peer; fixed cost

Environment: BUILD_DIR (default bench/work/build) is where shotscene is built.
Every timing figure is the median of N runs (default 3); per video the runs alternate
decode, shotscene, shotscene writing its keyframe images and each peer, so a slow spell
of the machine hits them all alike.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common  # noqa: E402
import timing  # noqa: E402
from building import build_shotscene  # noqa: E402
from common import (  # noqa: E402
    EXTRA_PACKAGES, HERE, RESULTS, ROOT, WORK, core_count, describe_cores, load_average, log)
from peers import (  # noqa: E402
    PYSCENEDETECT, PYSCENEDETECT_DETECTORS, PYSCENEDETECT_PACKAGES, pyscenedetect_available)
from timing import measure_video  # noqa: E402
from tables import (  # noqa: E402
    comparison_table, distractor_table, frame_number_note, per_video_peers_table, stage_table,
    table, write_results)
from speed_mode import (  # noqa: E402
    make_speed_videos, measure_speed, speed_table, write_speed_results)
from long_mode import (  # noqa: E402
    long_table, make_long_videos, measure_long, write_long_results)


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
    parser.add_argument("--speed", action="store_true",
                        help="instead of the corpus: the speed table (wall, CPU and peak memory "
                             "of whole runs with and without images against a pure decode and "
                             "the peer) and the fixed cost on a 10-frame clip")
    parser.add_argument("--minutes", default="1,30",
                        help="with --speed: the lengths of the 1080p runs (default 1,30)")
    parser.add_argument("--sizes", default="360p,720p,1080p,1440p,2160p",
                        help="with --speed: the sizes of the one-minute runs")
    parser.add_argument("--corpus", metavar="DIR", help="corpus root (default bench/corpus)")
    parser.add_argument("--no-setup", action="store_true", help="skip scripts/setup.sh")
    parser.add_argument("--no-build", action="store_true", help="use the built binary as it is")
    parser.add_argument("--from-commit", metavar="REV",
                        help="build this commit's tree (exported, so work in progress in a "
                             "shared working tree stays out) instead of the working tree")
    args = parser.parse_args()
    began = time.perf_counter()
    if args.label is None:
        args.label = "long" if args.long else "speed-table" if args.speed else "latest"
    if args.cores is not None:
        available = sorted(os.sched_getaffinity(0))
        if not 1 <= args.cores <= len(available):
            parser.error(f"--cores must be between 1 and {len(available)}")
        common.MEASURED_CPUS = available[:args.cores]

    peer_there = os.path.isdir(os.path.join(PYSCENEDETECT, "scenedetect"))
    if not args.no_setup:
        subprocess.run([os.path.join(ROOT, "scripts", "setup.sh")] + EXTRA_PACKAGES
                       + (PYSCENEDETECT_PACKAGES if peer_there and not args.long else []),
                       check=True)
    build_start = time.perf_counter()
    shotscene, timing.STAGE_TIMES, revision = build_shotscene(args.from_commit, not args.no_build)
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

    if args.speed:
        command = [os.path.join(HERE, "make_corpus")] + (["--out", args.corpus] if args.corpus else [])
        corpus = subprocess.run(command, check=True, stdout=subprocess.PIPE,
                                text=True).stdout.strip().splitlines()[-1]
        videos = make_speed_videos(corpus, [int(m) for m in args.minutes.split(",")],
                                   args.sizes.split(","))
        load_start = load_average()
        result = measure_speed(shotscene, videos, args.runs, pyscenedetect_available(), 5)
        load_end = load_average()
        write_speed_results(args.label, result, revision, load_start, load_end, args.runs)
        print(describe_cores(load_start, load_end) + "\n")
        print(speed_table(result))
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
