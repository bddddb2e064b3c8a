"""--long: the memory and speed of one run on a one-minute and a thirty-minute 1080p video."""
import datetime
import json
import os
import subprocess

from common import (
    RESULTS, WORK, core_count, describe_cores, describe_machine, linked_video, log,
    measured_cpus, timed)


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
