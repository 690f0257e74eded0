#!/usr/bin/env bash
# The example sbatch script on a real Slurm cluster of one node on 127.0.0.1 (cluster.sh: its own
# munged, slurmctld and slurmd, ports, key, state and logs, stopped by their PIDs at the end):
# - an array job over 20 videos whose names hold spaces, quotes, a leading dash and non-ASCII
#   letters, one of them broken: every other output is the bytes a local run writes, the broken
#   one's failure shows in `sbatch --wait`'s status and in its task's log, which names it;
# - a 600-frame video in 4 ranges on the array, joined by a job that waits for it: the file one
#   run over the whole video writes, with the parts gone.
# It prints the cluster's time per task beside `parallel -j` on the same jobs, for the record.
#   slurm_test.sh MENDO_BATCH SBATCH_SCRIPT
# Exits 77 (skipped) without Slurm, munge, parallel or ffmpeg, or when not root.
set -euo pipefail
batch=$(realpath "$1")
script=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
# shellcheck source=cluster.sh
. "$here/cluster.sh"
fail() { echo "slurm_test: $*" >&2; exit 1; }

if ! why=$(cluster_tools); then
  echo "slurm_test: $why"
  exit 77
fi
for tool in ffmpeg parallel; do
  command -v "$tool" >/dev/null || { echo "slurm_test: $tool is not installed"; exit 77; }
done

# Nothing of the system's set-up may change: its Slurm and munge folders as they stand now.
system_setup() { ls -la --time-style=full-iso /etc/slurm /etc/munge 2>/dev/null | md5sum; }
system_before=$(system_setup)

dir=$(mktemp -d)
chmod 0711 "$dir"
cleanup() {
  cluster_stop || true
  rm -rf "$dir"
}
trap cleanup EXIT
work=$dir/work
mkdir -p "$work/videos" "$work/reference" "$work/logs" "$work/local"
export PATH=$(dirname "$batch"):$PATH

# 20 videos of 5 frames; names a shell, a list and Slurm's own quoting must all get right.
names=()
for i in $(seq -w 1 20); do
  case $((10#$i % 5)) in
    0) names+=("clip $i.avi") ;;
    1) names+=("it's $i.avi") ;;
    2) names+=("say \"hi\" $i.avi") ;;
    3) names+=("-dash $i.avi") ;;
    4) names+=("café ünïcødé 日本 $i.avi") ;;
  esac
done
broken="say \"hi\" 07.avi"
: >"$work/list"
for i in "${!names[@]}"; do
  name=${names[$i]}
  if [ "$name" = "$broken" ]; then
    # An AVI's header and then nothing: no frame can be read.
    printf 'RIFF\x10\x00\x00\x00AVI LIST' >"$work/videos/$name"
  else
    ffmpeg -v error -f lavfi -i "testsrc=size=32x24:rate=15,hue=h=$((i * 17))" -frames:v 5 -c:v mjpeg \
      "$work/videos/$name"
    mendo-batch --quiet --filter median -- "$work/videos/$name" "$work/reference/$name"
  fi
  printf '%s\0' "$work/videos/$name" >>"$work/list"
done

cluster_start "$dir/cluster" || fail "the cluster did not start"

# The array over the list: 5 tasks of one CPU each, 4 videos a task.
start=$(date +%s.%N)
status=0
timeout 300 sbatch --wait --quiet --array=0-4 --cpus-per-task=1 --output="$work/logs/list-%a.log" \
  "$script" list "$work/list" "$work/out" -0 --filter median || status=$?
end=$(date +%s.%N)
[ "$status" -eq 1 ] || fail "sbatch --wait exits with $status for an array with a broken video, not 1: $(cat "$work"/logs/list-*.log)"
for name in "${names[@]}"; do
  [ "$name" = "$broken" ] && continue
  [ -f "$work/out/$name" ] || fail "out/$name was not written: $(cat "$work"/logs/list-*.log)"
  cmp -s "$work/out/$name" "$work/reference/$name" || fail "out/$name differs from a local run"
done
[ ! -e "$work/out/$broken" ] || fail "the broken video has an output"
[ "$(ls -A "$work/out" | wc -l)" -eq 19 ] || fail "out/ holds more than the 19 outputs: $(ls -A "$work/out")"
# One task's log names the broken video and why it failed, and ends with status 1; the others
# name their videos and end with 0.
failed_logs=$(grep -lF -- "$broken" "$work"/logs/list-*.log | xargs grep -l '^Error: \|: Error: ' || true)
[ "$(echo "$failed_logs" | grep -c .)" -eq 1 ] || fail "no single task's log names the broken video's error: $(cat "$work"/logs/list-*.log)"
grep -q 'ends with status 1$' "$failed_logs" || fail "the broken task's log does not end with status 1: $(cat "$failed_logs")"
for log in "$work"/logs/list-*.log; do
  [ "$log" = "$failed_logs" ] && continue
  grep -q 'ends with status 0$' "$log" || fail "$(basename "$log") does not end with status 0: $(cat "$log")"
done
# mendo-batch quotes a name as ls does: a quote inside it is written '\''.
for name in "${names[@]}"; do
  grep -qF -- "${name//\'/\'\\\'\'}" "$work"/logs/list-*.log || fail "no task's log names $name"
done
cluster_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')

# The same 20 jobs through parallel, five at a time, for the comparison.
start=$(date +%s.%N)
parallel -0 -j5 --arg-file "$work/list" mendo-batch --quiet --filter median -- {} "$work/local/{/}" 2>/dev/null || true
end=$(date +%s.%N)
parallel_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')

# One long video in 4 ranges, then the join once the array has succeeded.
long="$work/videos/long take – ünï.avi"
ffmpeg -v error -f lavfi -i "testsrc2=size=48x32:rate=25,noise=alls=30:allf=t" -frames:v 600 -c:v mjpeg "$long"
mendo-batch --quiet --codec ffv1 --filter median -- "$long" "$work/reference/long.avi"
job=$(sbatch --parsable --array=0-3 --cpus-per-task=1 --output="$work/logs/range-%a.log" \
  "$script" ranges "$long" "$work/joined" --codec ffv1 --filter median)
status=0
timeout 300 sbatch --wait --quiet --dependency="afterok:${job%%;*}" --output="$work/logs/join.log" \
  "$script" join "$long" "$work/joined" || status=$?
[ "$status" -eq 0 ] || fail "the join exits with $status: $(cat "$work"/logs/range-*.log "$work/logs/join.log")"
joined="$work/joined/long take – ünï.avi"
cmp -s "$joined" "$work/reference/long.avi" || fail "the joined video differs from one run over the whole video"
[ "$(ls -A "$work/joined")" = "long take – ünï.avi" ] || fail "the parts were left: $(ls -A "$work/joined")"
for i in 0 1 2 3; do
  grep -qF "of 600 of $long, into $work/joined/long take – ünï.part-000$i-of-0004.avi" "$work/logs/range-$i.log" ||
    fail "range-$i.log does not name its frames and files: $(cat "$work/logs/range-$i.log")"
done
ranges=$(grep -ho 'frames [0-9]*-[0-9]*' "$work"/logs/range-*.log | cut -d' ' -f2 | paste -sd, -)

cluster_stop || fail "processes of the cluster outlived its daemons"
[ "$(system_setup)" = "$system_before" ] || fail "the system's Slurm or munge folders changed"

echo "slurm_test: 19 of 20 outputs identical to local runs, the broken one failed its task" \
  "(sbatch --wait: 1); 600 frames in 4 ranges ($ranges) joined into the bytes of one run;" \
  "sbatch --wait came back after $cluster_seconds s for the 20 videos (it asks every few seconds)," \
  "parallel -j5 took $parallel_seconds s"
