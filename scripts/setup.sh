#!/usr/bin/env bash
# Installs what building, testing and running the tool need, from Debian's archive.
# Does nothing when everything is already there; safe to run again.
#   scripts/setup.sh [extra Debian packages...]   (the benchmarks name their own extras)
set -euo pipefail

packages=(build-essential cmake pkg-config libopencv-dev libgtest-dev ffmpeg
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev time
  python3 parallel openssh-server openssh-client util-linux man-db chromium fonts-dejavu-core "$@")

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

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
