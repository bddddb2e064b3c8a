"""What every job of the benchmark shares: where things are, the measured cores, the timed run of one command."""
import importlib.machinery
import os
import re
import shutil
import statistics
import subprocess
import sys
import time


HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WORK = os.path.join(HERE, "work")
RESULTS = os.path.join(HERE, "results")
EXTRA_PACKAGES = ["python3", "time", "gnuplot-nox"]


def main_checkout():
    """The clone's main checkout: ROOT itself, or the one a git worktree belongs to."""
    try:
        common = subprocess.run(["git", "-C", ROOT, "rev-parse", "--path-format=absolute",
                                 "--git-common-dir"], check=True, capture_output=True,
                                text=True).stdout.strip()
        return os.path.dirname(common)
    except (OSError, subprocess.CalledProcessError):
        return ROOT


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
