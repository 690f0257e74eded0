#!/bin/bash
# mendo-batch on a Slurm cluster, as an array job. Three forms:
#
#   sbatch --array=0-9 mendo-batch.sbatch list LIST OUTDIR [OPTION...]
#       Each task converts its share of the videos LIST names (one path a line; add -0 to the
#       options for a NUL-separated list, which holds any name) into OUTDIR/NAME.avi. The shares
#       follow the task's number, so the tasks cover the list exactly once, whatever the array's
#       size.
#
#   job=$(sbatch --parsable --array=0-3 mendo-batch.sbatch ranges VIDEO OUTDIR [OPTION...])
#   sbatch --dependency=afterok:$job --output=mendo-batch-join-%j.log \
#       mendo-batch.sbatch join VIDEO OUTDIR [-y|-n]
#       One long video over several nodes: each task converts one range of its frames into
#       OUTDIR/NAME.part-I-of-N.avi, and the join, once every task has succeeded, copies the
#       parts into OUTDIR/NAME.avi (the file one run over the whole video writes) and removes
#       them.
#
# OPTION: mendo-batch's own (--filter, --codec, --rate, -y, -n, --quiet, ...; ranges replaces its
# parts of an earlier run itself, so it takes neither -y nor -n). Each task's log
# names the job, the task, its node and CPUs and the files it works on; mendo-batch adds a line
# for each video and the reason for each failure. A task that fails ends with mendo-batch's
# status, so `sbatch --wait`, `sacct` and the job's state show it.
#
#SBATCH --job-name=mendo-batch
#SBATCH --cpus-per-task=4
#SBATCH --output=mendo-batch-%A_%a.log
set -uo pipefail

MENDO_BATCH=${MENDO_BATCH:-mendo-batch}
# FFV1 codes a key frame every 12 frames of a run: ranges that start on one join to the very
# bytes of one run (raw and Ut Video do whatever the ranges).
KEY_INTERVAL=12

say() { printf 'mendo-batch.sbatch: %s\n' "$*"; }
die() { printf 'mendo-batch.sbatch: %s\n' "$*" >&2; exit "${2:-2}"; }

usage() {
  die "usage: sbatch --array=0-N mendo-batch.sbatch list LIST OUTDIR [OPTION...]
       sbatch --array=0-N mendo-batch.sbatch ranges VIDEO OUTDIR [OPTION...]
       sbatch mendo-batch.sbatch join VIDEO OUTDIR [-y|-n]"
}

# The task's place in the array, counted from 0 whatever number the array starts at, and the
# array's size; one task when the job is no array.
task_index() { echo $(( ${SLURM_ARRAY_TASK_ID:-0} - ${SLURM_ARRAY_TASK_MIN:-0} )); }
task_count() { echo "${SLURM_ARRAY_TASK_COUNT:-1}"; }

where() {
  local cpus="${SLURM_CPUS_PER_TASK:-all} CPUs"
  [ "${SLURM_CPUS_PER_TASK:-}" = 1 ] && cpus="1 CPU"
  echo "job ${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-?}}, task $(( $(task_index) + 1 )) of $(task_count)" \
    "on ${SLURMD_NODENAME:-$(hostname)}, $cpus"
}

# The output's base name for VIDEO: its own, with .avi for whatever it ended in.
base_name() {
  local name=${1##*/}
  [[ $name == *.* ]] && name=${name%.*}
  printf '%s' "$name"
}

# The frames VIDEO holds, as mendo-batch reads them.
frame_count() {
  local json
  json=$("$MENDO_BATCH" --info --json -- "$1") || exit 1
  [[ $json =~ \"frames\":\ *([0-9]+) ]] || die "mendo-batch --info gave no frame count for $1" 1
  echo "${BASH_REMATCH[1]}"
}

# Range I of N over F frames, as "FIRST LAST", in whole key intervals; empty when there are more
# tasks than intervals and this one has none.
range_of() {
  local i=$1 n=$2 frames=$3
  local blocks=$(( (frames + KEY_INTERVAL - 1) / KEY_INTERVAL ))
  local from=$(( i * blocks / n )) to=$(( (i + 1) * blocks / n ))
  (( to > from )) || return 0
  local last=$(( to * KEY_INTERVAL ))
  (( last > frames )) && last=$frames
  echo "$(( from * KEY_INTERVAL + 1 )) $last"
}

part_name() { printf '%s/%s.part-%04d-of-%04d.avi' "$1" "$2" "$3" "$4"; }

run_list() {
  local list=$1 outdir=$2; shift 2
  [ -r "$list" ] || die "cannot read the list $list" 1
  mkdir -p -- "$outdir" || exit 1
  local i n
  i=$(task_index) n=$(task_count)
  say "$(where): share $i/$n of the videos in $list, into $outdir/"
  "$MENDO_BATCH" --shard "$i/$n" --from "$list" -o "$outdir" "$@"
  local status=$?
  say "task $(( i + 1 )) of $n ends with status $status"
  exit "$status"
}

run_ranges() {
  local video=$1 outdir=$2; shift 2
  mkdir -p -- "$outdir" || exit 1
  local i n frames range name part
  i=$(task_index) n=$(task_count)
  frames=$(frame_count "$video") || exit 1
  range=$(range_of "$i" "$n" "$frames")
  name=$(base_name "$video")
  if [ -z "$range" ]; then
    say "$(where): $video holds $frames frames, too few for a range of this task; nothing to do"
    exit 0
  fi
  part=$(part_name "$outdir" "$name" "$i" "$n")
  say "$(where): frames ${range% *}-${range#* } of $frames of $video, into $part"
  # A part of an earlier run of the same job is this task's own to replace.
  "$MENDO_BATCH" -y "$@" --frames "${range% *}-${range#* }" -- "$video" "$part"
  local status=$?
  say "task $(( i + 1 )) of $n ends with status $status"
  exit "$status"
}

run_join() {
  local video=$1 outdir=$2; shift 2
  local frames name parts=() n i range
  frames=$(frame_count "$video") || exit 1
  name=$(base_name "$video")
  # The array's size is in the parts' names; every range it makes must have its part.
  local first=( "$outdir/$name".part-0000-of-*.avi )
  [ -e "${first[0]}" ] || die "no part of $video in $outdir (looked for $name.part-0000-of-N.avi)" 1
  (( ${#first[@]} == 1 )) || die "parts of more than one run of $video in $outdir: ${first[*]}" 1
  n=${first[0]##*-of-}
  n=$(( 10#${n%.avi} ))
  for (( i = 0; i < n; ++i )); do
    range=$(range_of "$i" "$n" "$frames")
    [ -n "$range" ] || continue
    parts+=( "$(part_name "$outdir" "$name" "$i" "$n")" )
    [ -f "${parts[-1]}" ] || die "the part ${parts[-1]} is missing" 1
  done
  say "$(where): joining ${#parts[@]} parts of $video into $outdir/$name.avi"
  "$MENDO_BATCH" "$@" --join -- "${parts[@]}" "$outdir/$name.avi" || exit
  rm -f -- "${parts[@]}"
  say "$outdir/$name.avi is complete; its parts are removed"
}

(( $# >= 3 )) || usage
mode=$1; shift
case $mode in
  list) run_list "$@" ;;
  ranges) run_ranges "$@" ;;
  join) run_join "$@" ;;
  *) usage ;;
esac
