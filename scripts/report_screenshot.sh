#!/usr/bin/env bash
# Makes the report page of a video with shotscene-report (its result files are
# written next to the video, as shotscene writes them) and a PNG screenshot of
# the page's top as headless Chromium shows it.
#   scripts/report_screenshot.sh VIDEO PNG [WIDTHxHEIGHT]   (default 1280x1000)
set -euo pipefail
if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
  echo "usage: $0 VIDEO PNG [WIDTHxHEIGHT]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
video="$(realpath -- "$1")"
png="$(realpath -m -- "$2")"
size="${3:-1280x1000}"
build="${BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh" chromium fonts-dejavu-core
if [ ! -x "$build/shotscene-report" ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh"
fi

"$build/shotscene-report" "$video"
# The page is named like every result: the video's path cut before the first
# dot of its file name.
name="$(basename -- "$video")"
if [ "$name" = "${name%%.*}" ]; then
  page="${video}_report.html"
else
  page="$(dirname -- "$video")/${name%%.*}_report.html"
fi

# A path as a file URL carries it: every byte but letters, digits and "/._~-" as %XX.
percent_encoded() {
  local LC_ALL=C text="$1" out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    case "$c" in
      [a-zA-Z0-9/._~-]) out+="$c" ;;
      *) out+="$(printf '%%%02X' "'$c")" ;;
    esac
  done
  printf '%s' "$out"
}

profile="$(mktemp -d)"
trap 'rm -rf "$profile"' EXIT
browser=(timeout 300 chromium --headless --disable-gpu --hide-scrollbars --no-first-run --user-data-dir="$profile"
  --window-size="${size/x/,}" --virtual-time-budget=3000 --screenshot="$png")
# The browser's sandbox cannot run as root.
[ "$(id -u)" -eq 0 ] && browser+=(--no-sandbox)
url="file://$(percent_encoded "$page")"
"${browser[@]}" "$url" 2>/dev/null
echo "Report: $page"
echo "Screenshot: $png"
