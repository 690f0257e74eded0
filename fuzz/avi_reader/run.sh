#!/usr/bin/env bash
# Runs the AVI reader fuzz target for a while on fresh seeds.
#   fuzz/avi_reader/run.sh <fuzz build folder> <seconds> [corpus folder to keep]
# Seeds: the builder's layouts, small files made by the ffmpeg tool (when present) and the
# regression corpus. A crash leaves its input in the work folder and fails the run; copy it into
# tests/avifile/corpus so that the normal tests keep reading it.
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
corpus=${3:-$work/corpus}
mkdir -p "$work/seeds" "$corpus"
"$build/fuzz/avi_reader/avi_reader_seeds" "$work/seeds"
cp "$here/../../tests/avifile/corpus/"* "$work/seeds/"
if command -v ffmpeg >/dev/null; then
  src="-f lavfi -i testsrc2=size=16x16:rate=25"
  for codec in "mjpeg" "mpeg4 -bf 2 -g 4" "libx264 -bf 2 -g 4 -preset veryfast" "huffyuv" "ffv1" "cinepak" \
               "msvideo1" "rawvideo -pix_fmt yuyv422" "rawvideo -pix_fmt pal8" "utvideo" "flv" \
               "mpeg2video -colorspace bt709" "libvpx-vp9 -deadline realtime -color_range pc" \
               "rawvideo -pix_fmt yuv410p" "rawvideo -pix_fmt rgba" "rawvideo -pix_fmt bgr24 -vtag RV24"; do
    name=$(echo "$codec" | tr ' :' '__')
    # shellcheck disable=SC2086
    ffmpeg -hide_banner -loglevel quiet -nostdin -y $src -frames:v 6 -c:v $codec "$work/seeds/ff-$name.avi" || true
  done
  # Streams copied from between two key frames.
  for codec in "mpeg4 -bf 2 -g 6" "libx264 -bf 2 -g 6 -preset veryfast"; do
    name=$(echo "$codec" | tr ' :' '__')
    # shellcheck disable=SC2086
    ffmpeg -hide_banner -loglevel quiet -nostdin -y $src -frames:v 14 -c:v $codec "$work/whole.avi" &&
      ffmpeg -hide_banner -loglevel quiet -nostdin -y -i "$work/whole.avi" -ss 0.12 -c copy -copyinkf \
        "$work/seeds/ff-cut-$name.avi" || true
  done
  rm -f "$work/whole.avi"
fi
echo "fuzzing for ${seconds}s"
status=0
"$build/fuzz/avi_reader/avi_reader_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
  -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$work/" ${FUZZ_FLAGS:-} "$corpus" "$work/seeds" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the fuzz target failed; its input is in $work (crash-*, timeout-*, oom-*)"
  exit "$status"
fi
rm -rf "$work"
