"""One video measured: the timed rounds of every tool, and shotscene's own stage counters."""
import json
import os
import shutil
import subprocess

from common import confine, evaluate, linked_video, median, timed
from peers import (
    PEER_FILTER, frame_stamps, peer_first_frames, peer_summary, pyscenedetect_command,
    pyscenedetect_end_frames, pyscenedetect_env, pyscenedetect_frame_check, stream_time_base)


# The run's own per-stage CPU counters, read through a bench-only program linking the run
# library (bench/stage_times_bench.cpp): shotscene's output and files stay as they are.
STAGE_TIMES = None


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
