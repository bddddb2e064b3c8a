#!/usr/bin/env bash
# Installs from Debian's archive what is missing, and says what it installs.
# Does nothing when everything is already there; safe to run again.
#   scripts/setup.sh                  building and running the programs (what the sample needs)
#   scripts/setup.sh --tests          the same and what the tests need besides
#   scripts/setup.sh [--tests] PKG... also these packages (the benchmarks name their own)
set -euo pipefail

# Building shotscene and its companions, and running them: the compiler and
# CMake, OpenCV, FFmpeg's libraries and libjpeg, and Debian's ffmpeg, which makes the
# sample video and cuts the exports' clips; pybind11, Python's headers and
# NumPy for the Python module, which the default build makes.
build_and_run=(build-essential cmake pkg-config libopencv-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libjpeg-dev ffmpeg
  pybind11-dev python3-dev python3-numpy)

# What only the tests use: GoogleTest; Python and GNU parallel for the batch,
# the SSH server and client for its runs on other hosts, Slurm and munge for
# its runs on a one-node cluster, the sqlite3 shell for its catalogue; pytest
# for the Python package, pandas for its tables, mypy (and its stubtest) for
# its types, venv, pip, setuptools, wheel and git for its pip install from a
# clone; man for the installed pages; script for a terminal; headless Chromium
# and its font for the report page, the chapter track and the batch's index
# page; the readers of the exports: melt (which renders the MLT export),
# xmllint (which validates the XML exports), mkvtoolnix (mkvmerge, mkvextract)
# and x264.
tests=(libgtest-dev python3 parallel openssh-server openssh-client slurm-wlm munge sqlite3 python3-pytest
  python3-pandas mypy python3-venv python3-pip python3-setuptools python3-wheel git
  man-db util-linux chromium fonts-dejavu-core melt libxml2-utils mkvtoolnix x264)

packages=("${build_and_run[@]}")
if [ "${1:-}" = "--tests" ]; then
  shift
  packages+=("${tests[@]}")
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing from Debian's archive: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
