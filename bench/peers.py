"""The peers: ffmpeg's scene score and PySceneDetect's detectors, how they are run and how their boundaries and frame numbers are read."""
import csv
import os
import re
import subprocess
from fractions import Fraction

from common import ROOT, WORK, confine, log, main_checkout, median


PEER_THRESHOLD = 0.3
PEER_FILTER = f"select='gt(scene,{PEER_THRESHOLD})',showinfo"
# PySceneDetect runs from the peers folder beside the clone, on Debian's own interpreter
# (Debian's OpenCV is built for it, whatever python3 comes first on the PATH).
PYSCENEDETECT = os.path.join(os.path.dirname(main_checkout()), "shared", "peers", "pyscenedetect")
PYSCENEDETECT_PYTHON = "/usr/bin/python3"
PYSCENEDETECT_PACKAGES = ["python3-opencv", "python3-numpy", "python3-click", "python3-tqdm",
                          "python3-platformdirs"]
PYSCENEDETECT_DETECTORS = ["content", "adaptive"]
# Every peer: key, the name tables give it.
PEER_NAMES = {"ffmpeg": "ffmpeg scene > 0.3", "content": "PySceneDetect content",
              "adaptive": "PySceneDetect adaptive"}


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


def peer_summary(results, scores_of):
    return {"scores": scores_of,
            "wall": median([r["wall"] for r in results]),
            "cpu": median([r["cpu"] for r in results]),
            "peak_mib": median([r["peak_mib"] for r in results])}
