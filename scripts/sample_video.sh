#!/usr/bin/env bash
# Makes the sample video that scripts/sample.sh runs the programs on and the
# README and docs show the results of: hard cuts and one fade between
# distinct test pictures, 350 frames at 25 frames/s, H.264 in MP4.
#   scripts/sample_video.sh OUT.mp4
set -euo pipefail
if [ "$#" -ne 1 ]; then
  echo "usage: $0 OUT.mp4" >&2
  exit 2
fi
# x264's output, and so what the analysis finds in it, depends on how many
# threads it encodes with: a fixed number makes the same file on any machine.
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
  -map "[v]" -c:v libx264 -threads 4 -pix_fmt yuv420p "$1"
