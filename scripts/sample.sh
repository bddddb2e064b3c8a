#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample video (hard cuts and one
# fade between distinct test pictures) and runs shotscene on it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

sample="$root/sample"
mkdir -p "$sample"
video="$sample/sample.mp4"
size=640x360
rate=25
ffmpeg -v error -y \
  -f lavfi -i "testsrc2=s=$size:r=$rate:d=4" \
  -f lavfi -i "mandelbrot=s=$size:r=$rate" \
  -f lavfi -i "smptehdbars=s=$size:r=$rate:d=4" \
  -f lavfi -i "cellauto=s=$size:r=$rate:rule=110" \
  -filter_complex "\
[0]format=yuv420p[a];\
[1]trim=duration=4,setpts=PTS-STARTPTS,format=yuv420p[b];\
[2]format=yuv420p,fade=t=out:st=3:d=1[c];\
[3]trim=duration=4,setpts=PTS-STARTPTS,format=yuv420p,fade=t=in:st=0:d=1[d];\
[a][b][c][d]concat=n=4:v=1[v]" \
  -map "[v]" -c:v libx264 -pix_fmt yuv420p "$video"

"$root/build/shotscene" "$video" -kf_shot -kf_scene
echo
echo "Results for $video:"
ls -1d "$sample"/sample_* | sed 's/^/  /'
