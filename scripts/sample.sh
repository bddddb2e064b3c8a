#!/usr/bin/env bash
# Installs what is missing, builds, makes a sample video (hard cuts and one
# fade between distinct test pictures) and runs shotscene and shotscene-report on it.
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
  -f lavfi -i "testsrc2=s=$size:r=$rate" \
  -f lavfi -i "mandelbrot=s=$size:r=$rate" \
  -f lavfi -i "smptehdbars=s=$size:r=$rate" \
  -f lavfi -i "testsrc2=s=$size:r=$rate" \
  -filter_complex "\
[0]trim=end_frame=90,setpts=PTS-STARTPTS,format=yuv420p[a];\
[1]trim=end_frame=70,setpts=PTS-STARTPTS,format=yuv420p[b];\
[2]trim=end_frame=110,setpts=PTS-STARTPTS,format=yuv420p,fade=t=out:start_frame=85:nb_frames=25[c];\
[3]trim=end_frame=80,setpts=PTS-STARTPTS,format=yuv420p,hue=h=180,fade=t=in:start_frame=0:nb_frames=25[d];\
[a][b][c][d]concat=n=4:v=1[v]" \
  -map "[v]" -c:v libx264 -pix_fmt yuv420p "$video"

"$root/build/shotscene" "$video" -kf_shot -kf_scene
# The same run again, with the page that shows its shots and scenes.
"$root/build/shotscene-report" "$video" >/dev/null
echo
echo "Results for $video:"
ls -1d "$sample"/sample_* | sed 's/^/  /'
