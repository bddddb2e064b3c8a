"""--speed: wall, CPU and peak memory of whole runs against a pure decode and the peer, from
360p to 2160p, 1 to 120 minutes, with and without images; and the fixed cost on a 10-frame clip."""
import datetime
import json
import os
import subprocess

from common import (
    RESULTS, WORK, core_count, describe_cores, describe_machine, linked_video, load_average, log,
    measured_cpus, median, timed)
from long_mode import packet_count
from peers import pyscenedetect_command, pyscenedetect_env


SPEED_VERSION = 1
# The edit: the corpus's real-footage 1080p video (r3), 899 frames of cuts, fades, dissolves
# and wipes; played twice for one minute, joined with itself (-c copy) for longer ones, and
# encoded again at the other sizes (one x264 thread, as the corpus is).
EDIT = "r3_1920x1080_2997"
EDIT_SECONDS = 899 * 1001 / 30000
SIZES = {"360p": (640, 360), "720p": (1280, 720), "1080p": (1920, 1080), "1440p": (2560, 1440),
         "2160p": (3840, 2160)}
RESIZE_ENCODE = ["-c:v", "libx264", "-preset", "veryfast", "-crf", "21", "-pix_fmt", "yuv420p",
                 "-x264-params", "threads=1", "-an", "-movflags", "+faststart"]


def corpus_video(corpus):
    return os.path.join(corpus, EDIT + ".mp4")


def joined(source, copies, target):
    """The source joined with itself copies times, packets copied (no encoding)."""
    if os.path.exists(target):
        return target
    listing = target + ".txt"
    with open(listing, "w") as f:
        f.writelines(f"file '{os.path.abspath(source)}'\n" for _ in range(copies))
    subprocess.run(["nice", "-n", "10", "ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0",
                    "-i", listing, "-c", "copy", "-an", target + ".part.mp4"], check=True)
    os.replace(target + ".part.mp4", target)
    os.remove(listing)
    return target


def make_speed_videos(corpus, minutes, sizes):
    """The edits, made once in bench/work/speed/v<version>/: (label, size, minutes, path)."""
    folder = os.path.join(WORK, "speed", f"v{SPEED_VERSION}")
    os.makedirs(folder, exist_ok=True)
    source = corpus_video(corpus)
    videos = []
    one_minute = joined(source, 2, os.path.join(folder, "edit_1080p_1min.mp4"))
    for label in sizes:
        width, height = SIZES[label]
        video = one_minute
        if label != "1080p":
            video = os.path.join(folder, f"edit_{label}_1min.mp4")
            if not os.path.exists(video):
                log(f"making the one-minute edit at {label}")
                subprocess.run(["nice", "-n", "10", "ffmpeg", "-v", "error", "-y", "-i", one_minute,
                                "-vf", f"scale={width}:{height}:flags=bicubic"] + RESIZE_ENCODE
                               + [video + ".part.mp4"], check=True)
                os.replace(video + ".part.mp4", video)
        videos.append((label, f"{width}x{height}", 1, video))
    for length in minutes:
        if length == 1:
            continue
        copies = round(length * 60 / EDIT_SECONDS)
        log(f"making the {length}-minute 1080p edit")
        videos.append(("1080p", "1920x1080", length,
                       joined(source, copies, os.path.join(folder, f"edit_1080p_{length}min.mp4"))))
    return videos


def measure_speed(shotscene, videos, runs, peer, fixed_runs):
    rows = []
    for label, size, minutes, video in videos:
        frames = packet_count(video)
        name, folder, link = linked_video(video)
        images_folder = os.path.join(folder, "images")
        os.makedirs(images_folder)
        images_link = os.path.join(images_folder, os.path.basename(video))
        os.symlink(os.path.abspath(video), images_link)
        # One round of a long video is all the time it is worth.
        rounds = runs if minutes == 1 else 1
        log(f"measuring {name} ({frames} frames, {rounds} round{'s' if rounds > 1 else ''})")
        kinds = {"decode": [], "shot": [], "images": [], "peer": []}
        loads = []
        for _ in range(rounds):
            loads.append(load_average()[0])
            kinds["decode"].append(timed(["ffmpeg", "-v", "error", "-threads", "0", "-i", video,
                                          "-f", "null", "-"]))
            kinds["shot"].append(timed([shotscene, link], cwd=folder))
            kinds["images"].append(timed([shotscene, images_link, "-kf_shot", "-kf_scene"],
                                         cwd=images_folder))
            if peer and minutes <= 30:
                kinds["peer"].append(timed(pyscenedetect_command("content", video, folder),
                                           env=pyscenedetect_env()))
            loads.append(load_average()[0])
        row = {"label": label, "size": size, "minutes": minutes, "frames": frames,
               "load_min": min(loads), "load_max": max(loads)}
        for kind, results in kinds.items():
            if not results:
                continue
            row[kind + "_wall"] = median([r["wall"] for r in results])
            row[kind + "_cpu"] = median([r["cpu"] for r in results])
            row[kind + "_peak_mib"] = median([r["peak_mib"] for r in results])
        rows.append(row)
    return {"rows": rows, "fixed": fixed_cost(shotscene, fixed_runs)}


def fixed_cost(shotscene, runs):
    """CPU seconds of a whole run on a 10-frame 720p clip, beside ffmpeg's own decode of it."""
    folder = os.path.join(WORK, "speed", "clip")
    os.makedirs(folder, exist_ok=True)
    clip = os.path.join(folder, "clip10.mp4")
    if not os.path.exists(clip):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=1280x720:r=25", "-frames:v", "10", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", clip], check=True)
    shot = [timed([shotscene, clip], cwd=folder) for _ in range(runs)]
    decode = [timed(["ffmpeg", "-v", "error", "-threads", "0", "-i", clip, "-f", "null", "-"])
              for _ in range(runs)]
    return {"runs": runs, "shot_cpu": median([r["cpu"] for r in shot]),
            "shot_wall": median([r["wall"] for r in shot]),
            "shot_peak_mib": median([r["peak_mib"] for r in shot]),
            "decode_cpu": median([r["cpu"] for r in decode]),
            "decode_wall": median([r["wall"] for r in decode])}


def speed_table(result):
    lines = ["| video | minutes | frames | load | decode wall s | ×decode | with images ×decode "
             "| PySceneDetect ×decode | CPU × decode's | with images CPU × | peak MiB "
             "| with images peak MiB | decode peak MiB | PySceneDetect peak MiB |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    for r in result["rows"]:
        peer = (f"{r['peer_wall'] / r['decode_wall']:.2f}" if "peer_wall" in r else "")
        peer_peak = (f"{r['peer_peak_mib']:.0f}" if "peer_peak_mib" in r else "")
        lines.append(
            f"| {r['label']} {r['size']} | {r['minutes']} | {r['frames']} "
            f"| {r['load_min']:.0f}–{r['load_max']:.0f} | {r['decode_wall']:.2f} "
            f"| {r['shot_wall'] / r['decode_wall']:.2f} | {r['images_wall'] / r['decode_wall']:.2f} "
            f"| {peer} | {r['shot_cpu'] / r['decode_cpu']:.2f} "
            f"| {r['images_cpu'] / r['decode_cpu']:.2f} | {r['shot_peak_mib']:.0f} "
            f"| {r['images_peak_mib']:.0f} | {r['decode_peak_mib']:.0f} | {peer_peak} |")
    fixed = result["fixed"]
    lines.append("")
    lines.append(f"Fixed cost, a 10-frame 1280×720 clip, medians of {fixed['runs']}: shotscene "
                 f"{fixed['shot_cpu']:.3f} CPU s ({fixed['shot_wall']:.3f} s wall, "
                 f"{fixed['shot_peak_mib']:.0f} MiB), ffmpeg's decode {fixed['decode_cpu']:.3f} "
                 f"CPU s ({fixed['decode_wall']:.3f} s wall).")
    return "\n".join(lines)


def write_speed_results(label, result, revision, load_start, load_end, runs):
    os.makedirs(RESULTS, exist_ok=True)
    today = datetime.date.today().isoformat()
    text = f"""# Speed and memory from 360p to 2160p, 1 to 120 minutes

Measured {today} on {describe_machine() or 'unknown processor'}, shotscene at {revision}.
Cores: {describe_cores(load_start, load_end)}
The corpus's real-footage edit `{EDIT}` (cuts, fades, dissolves, wipes) played for one minute at
each size (encoded again with x264 from the 1080p one) and joined with itself for the longer 1080p
runs. Each row: `ffmpeg -threads 0 -i V -f null -`, `shotscene V`, `shotscene V -kf_shot -kf_scene`
and PySceneDetect's content detector (up to 30 minutes) in turn under GNU time; medians of {runs}
rounds for one-minute videos, one round for longer ones. "load" is the 1-minute load average
around the row's rounds: the wall figures move with it, CPU and peak memory hardly do.

{speed_table(result)}
"""
    with open(os.path.join(RESULTS, label + ".md"), "w") as f:
        f.write(text)
    with open(os.path.join(RESULTS, label + ".json"), "w") as f:
        json.dump({"date": today, "cores": core_count(), "cpus": measured_cpus(),
                   "load_start": load_start, "load_end": load_end, "revision": revision,
                   **result}, f, indent=1)
    return text


