#!/usr/bin/env bash
# What a Slurm array job adds to each task, against `parallel -j` on the same jobs. A cluster of
# one node with 4 CPUs on 127.0.0.1 (tests/slurm/cluster.sh: its own munged, slurmctld and
# slurmd, stopped at the end), 20 videos of noise, each one task of one CPU: the array of
# dist/slurm/mendo-batch.sbatch against `parallel -j4 mendo-batch --threads 1` over the same
# list, in pairs whose order alternates. Each side's time runs from the submission (or start)
# to the end of its last job; the array's end is seen by asking the controller every 50 ms, so
# that the seconds `sbatch --wait` sleeps between its own questions are not counted. Prints the
# median of each side, their ratio, and the overhead per task: the difference spread over the
# tasks, times the 4 that run at once.
#   [MENDO_BENCH_SCHEDULER=...] slurm_overhead.sh MENDO_BATCH [PAIRS]   (root, as slurmd needs;
#   5 pairs by default)
set -euo pipefail
batch=$(realpath "$1")
pairs=${2:-5}
source_dir=$(realpath "$(dirname "$0")/../..")
script=$source_dir/dist/slurm/mendo-batch.sbatch
. "$source_dir/tests/slurm/cluster.sh"
if ! why=$(cluster_tools); then
  echo "slurm_overhead: $why" >&2
  exit 1
fi
tasks=20 at_once=4

dir=$(mktemp -d)
chmod 0711 "$dir"
trap 'cluster_stop || true; rm -rf "$dir"' EXIT
export PATH=$(dirname "$batch"):$PATH
mkdir -p "$dir/videos"
: >"$dir/list"
for i in $(seq -w 1 $tasks); do
  ffmpeg -v error -f lavfi -i "testsrc2=size=320x240:rate=25,noise=alls=40:allf=t+u" \
    -frames:v 50 -c:v mjpeg "$dir/videos/clip $i.avi"
  printf '%s\0' "$dir/videos/clip $i.avi" >>"$dir/list"
done
# MENDO_BENCH_SCHEDULER: the cluster's SchedulerParameters, e.g. batch_sched_delay=0 (Slurm's own
# defaults when unset).
cluster_start "$dir/cluster" "${MENDO_BENCH_SCHEDULER:+SchedulerParameters=$MENDO_BENCH_SCHEDULER}" || exit 1

now() { date +%s.%N; }
run_array() {
  rm -rf "$dir/out"
  local start job
  start=$(now)
  job=$(sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=1 --output="$dir/array-%a.log" \
    "$script" list "$dir/list" "$dir/out" -0 -q --filter median)
  while [ -n "$(squeue -h -j "${job%%;*}" -o %i 2>/dev/null)" ]; do sleep 0.05; done
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'
  [ "$(ls "$dir/out" | wc -l)" -eq $tasks ] || { echo "slurm_overhead: the array did not write every output" >&2; exit 1; }
}
run_parallel() {
  rm -rf "$dir/out" && mkdir -p "$dir/out"
  local start
  start=$(now)
  parallel -0 -j$at_once --arg-file "$dir/list" mendo-batch -q --threads 1 --filter median -- {} "$dir/out/{/}"
  awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f\n", b - a }'
}

array_times=() parallel_times=()
for (( pair = 0; pair < pairs; ++pair )); do
  if (( pair % 2 == 0 )); then
    array_times+=("$(run_array)") parallel_times+=("$(run_parallel)")
  else
    parallel_times+=("$(run_parallel)") array_times+=("$(run_array)")
  fi
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
a=$(median "${array_times[@]}") p=$(median "${parallel_times[@]}")
echo "array of $tasks tasks: ${array_times[*]} s (median $a s)"
echo "parallel -j$at_once:     ${parallel_times[*]} s (median $p s)"
awk -v a="$a" -v p="$p" -v n=$tasks -v k=$at_once 'BEGIN {
  printf "array / parallel: %.2f; overhead per task: %.3f s\n", a / p, (a - p) * k / n }'
