#!/usr/bin/env bash
# The README's fan-out over ssh, for real, on a home folder that every host shares (NFS, as on a
# cluster): an sshd of its own on 127.0.0.1 (a free high port, throw-away host and user keys in
# this test's folder, nothing of the system's ssh set-up read or changed) serves two "hosts",
# host1 and host2, that are one user with one home, the home this side's runs have too. Three
# runs of the recipe go at once, four jobs on each host and four here: one from the home itself
# over ~/videos into ~/out, named relative to it; one from ~/proj over proj/videos into proj/out,
# whose names are the same as the first's (spaces, quotes, a leading dash, a newline, non-ASCII),
# given as absolute paths but one with `..`; and one from ~/side into side/out over videos in a
# folder whose own name has a newline, a quote and non-ASCII, named absolute and relative through
# `..` in turn. Every output must be the bytes a local run writes of its own input, the job logs
# all 0 with jobs on every host, no input touched, and nothing left in the home but the files that
# were there and the outputs. Then the first run again over its outputs, which it replaces.
#   fanout_test.sh MENDO_BATCH
# Exits 77 (skipped) when sshd, ssh, rsync, parallel or ffmpeg is missing.
set -euo pipefail
batch=$(realpath "$1")
fail() { echo "fanout_test: $*" >&2; exit 1; }
for tool in /usr/sbin/sshd ssh ssh-keygen rsync parallel ffmpeg; do
  command -v "$tool" >/dev/null || { echo "fanout_test: $tool is not installed"; exit 77; }
done

dir=$(mktemp -d)
keys=$dir/ssh home=$dir/home
sshd_pid=
cleanup() {
  # The shared connections first (each master ends with it), then the server, by its pid.
  for host in host1 host2; do
    ssh -F "$keys/ssh_config" -O exit "$host" 2>/dev/null || true
  done
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
# As root, sshd wants its privilege-separation folder, which the system's service makes at start.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -p -m 0755 /run/sshd
fi

mkdir -p -m 0700 "$keys"
odd=$home/$'in\nit\'s sé'
mkdir -p "$home/videos" "$home/out" "$home/proj/videos" "$home/proj/out" "$odd" "$home/side/out" \
  "$dir/reference/home" "$dir/reference/proj" "$dir/reference/side"
ssh-keygen -q -t ed25519 -N '' -f "$keys/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$keys/user_key"

# Both hosts: every command of this key runs in the one home, with mendo-batch on its PATH, as
# on a host where it is installed.
printf 'command="cd %s && HOME=%s && PATH=%s:$PATH && eval \\"$SSH_ORIGINAL_COMMAND\\"",restrict %s\n' \
  "$home" "$home" "$(dirname "$batch")" "$(cat "$keys/user_key.pub")" >"$keys/authorized_keys"

# A free port: bind, note it, let it go; sshd then binds it (a clash fails loudly below).
port=
for _ in 1 2 3 4 5 6 7 8 9 10; do
  candidate=$((20000 + RANDOM % 40000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || fail "no free port found"
cat >"$keys/sshd_config" <<CONF
ListenAddress 127.0.0.1:$port
HostKey $keys/host_key
AuthorizedKeysFile $keys/authorized_keys
PidFile $keys/sshd.pid
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
MaxStartups 64
MaxSessions 64
CONF
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$keys/host_key.pub")" >"$keys/known_hosts"
cat >"$keys/ssh_config" <<CONF
Host host1 host2
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $keys/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster auto
  ControlPath $keys/master-%n
  ControlPersist 120
CONF
/usr/sbin/sshd -D -f "$keys/sshd_config" -E "$keys/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do
  ssh -F "$keys/ssh_config" host1 true 2>/dev/null && break
  kill -0 "$sshd_pid" 2>/dev/null || fail "sshd did not start: $(cat "$keys/sshd.log")"
  sleep 0.1
done
for host in host1 host2; do
  [ "$(ssh -F "$keys/ssh_config" "$host" pwd)" = "$home" ] || fail "$host does not log in to the shared home"
done

# 22 short videos, 16x16, 3 frames, names a shell and rsync must both get right; the same names
# in ~/videos, in ~/proj/videos and in the odd folder, with other pictures, so that a mix-up shows
# in the outputs.
names=()
for i in $(seq -w 1 20); do
  case $((10#$i % 5)) in
    0) names+=("clip $i.avi") ;;
    1) names+=("it's $i.avi") ;;
    2) names+=("say \"hi\" $i.avi") ;;
    3) names+=("-dash $i.avi") ;;
    4) names+=("plain$i.avi") ;;
  esac
done
names+=($'new\nline 21.avi' "čeština ✓ 22.avi")
for i in "${!names[@]}"; do
  ffmpeg -v error -f lavfi -i "testsrc=size=16x16:rate=15,hue=h=$((i * 17))" -frames:v 3 -c:v mjpeg \
    "$home/videos/${names[$i]}"
  ffmpeg -v error -f lavfi -i "testsrc=size=16x16:rate=15,hue=h=$((i * 17 + 9)),negate" -frames:v 3 -c:v mjpeg \
    "$home/proj/videos/${names[$i]}"
  ffmpeg -v error -f lavfi -i "testsrc=size=16x16:rate=15,hue=h=$((i * 17 + 4)),vflip" -frames:v 3 -c:v mjpeg \
    "$odd/${names[$i]}"
  "$batch" --filter median -- "$home/videos/${names[$i]}" "$dir/reference/home/${names[$i]}"
  "$batch" --filter median -- "$home/proj/videos/${names[$i]}" "$dir/reference/proj/${names[$i]}"
  "$batch" --filter median -- "$odd/${names[$i]}" "$dir/reference/side/${names[$i]}"
done
# Unrelated files of the inputs' names beside the jobs' folders, where a job that copied a name
# with `..` as it is would remove it: a job's folder's ../ODD/NAME.
mkdir -p "$home/.parallel/tmp/${odd##*/}"
for name in "${names[@]}"; do
  printf 'unrelated %s\n' "$name" >"$home/.parallel/tmp/${odd##*/}/$name"
done
# What was in the home before the runs, each file with its checksum: it must all be there after.
before=$(cd "$home" && find . -type f -exec md5sum {} + | sort -k2)

# The README's form, with the test's ssh set-up and host names, run from FOLDER over the videos
# NAME...; its status is parallel's.
recipe() { # FOLDER NAME...
  (
    cd "$1"
    shift
    export HOME=$home PATH=$(dirname "$batch"):$PATH
    printf '%s\0' "$@" | RSYNC_OLD_ARGS=1 parallel -0 --ssh "ssh -F $keys/ssh_config" --sshlogin 4/host1,4/host2 \
      --workdir ... --retries 3 --joblog out/jobs.log --rpl '{/} s:.*/::s' \
      --transferfile '{= s:/(\./)+:/:g; s:^(.*/|):$1./:s =}' --return out/{/} --cleanup \
      'mkdir -p out && mendo-batch -y --filter median -- {/} out/{/}'
  )
}
# The outputs of the run from FOLDER as a local run writes them, its job log all 0 on every host.
check_run() { # FOLDER REFERENCE WHAT
  local folder=$1 reference=$2 what=$3 name hosts extra
  for name in "${names[@]}"; do
    [ -f "$folder/out/$name" ] || fail "$what: out/$name did not come back"
    cmp -s "$folder/out/$name" "$reference/$name" || fail "$what: out/$name is not the output of its own videos/$name"
  done
  extra=$(cd "$folder/out" && find . -mindepth 1 ! -name jobs.log ! -name '*.avi')
  [ "$(cd "$folder/out" && find . -mindepth 1 -name '*.avi' -print0 | tr -cd '\0' | wc -c)" -eq "${#names[@]}" ] ||
    extra+=" (not ${#names[@]} outputs: $(ls -b "$folder/out"))"
  [ -z "$extra" ] || fail "$what: out/ holds more than the outputs: $extra"
  [ "$(awk -F'\t' 'NR > 1 && $7 != 0' "$folder/out/jobs.log" | wc -l)" -eq 0 ] ||
    fail "$what: the job log holds a failure: $(cat "$folder/out/jobs.log")"
  hosts=$(awk -F'\t' 'NR > 1 { print $2 }' "$folder/out/jobs.log" | sort -u | tr '\n' ' ')
  [ "$hosts" = "host1 host2 " ] || fail "$what: the jobs did not run on every host: $hosts $(cat "$folder/out/jobs.log")"
}
# Nothing of the home lost or changed, and nothing left in it but the outputs and what parallel
# keeps of each host (in ~/.parallel/tmp/sshlogin): no job's folder in ~/.parallel/tmp.
check_home() { # WHAT
  local changed left
  changed=$(cd "$home" && md5sum --quiet -c <<<"$before" 2>&1) || fail "$1: files of the home were lost or changed: $changed"
  left=$(cd "$home" && find . -mindepth 1 ! -type d ! -path './videos/*' ! -path './proj/videos/*' \
    ! -path "./${odd##*/}/*" ! -path "./.parallel/tmp/${odd##*/}/*" \
    ! -path './out/*.avi' ! -path './proj/out/*.avi' ! -path './side/out/*.avi' ! -name jobs.log \
    ! -path './.parallel/tmp/sshlogin/*')
  [ -z "$left" ] || fail "$1: left in the home: $left"
  left=$(cd "$home" && find .parallel/tmp -mindepth 1 -maxdepth 1 ! -name sshlogin ! -name "${odd##*/}" 2>/dev/null || true)
  [ -z "$left" ] || fail "$1: jobs' folders left: $left"
}

# The names of each run: relative below the home; absolute in ~/proj, the first through `..` and
# the second through `.`; in the odd folder from ~/side, absolute and through `..` in turn.
home_names=() proj_names=() work_names=()
for i in "${!names[@]}"; do
  home_names+=("videos/${names[$i]}")
  proj_names+=("$home/proj/videos/${names[$i]}")
  if [ $((i % 2)) -eq 0 ]; then work_names+=("$odd/${names[$i]}"); else work_names+=("../${odd##*/}/${names[$i]}"); fi
done
proj_names[0]=$home/proj/../proj/videos/${names[0]}
proj_names[1]=$home/./proj/./videos/${names[1]}

start=$(date +%s.%N)
recipe "$home" "${home_names[@]}" >"$dir/home.log" 2>&1 &
home_run=$!
recipe "$home/proj" "${proj_names[@]}" >"$dir/proj.log" 2>&1 &
proj_run=$!
recipe "$home/side" "${work_names[@]}" >"$dir/side.log" 2>&1 &
work_run=$!
# All three to their end, then the home first: a lost file matters more than a failed job.
status=()
for run in "$home_run" "$proj_run" "$work_run"; do
  wait "$run" && status+=(0) || status+=($?)
done
end=$(date +%s.%N)
check_home "three runs at once"
[ "${status[0]}" -eq 0 ] || fail "the run from the home: parallel exits with ${status[0]}: $(cat "$dir/home.log")"
[ "${status[1]}" -eq 0 ] || fail "the run from ~/proj: parallel exits with ${status[1]}: $(cat "$dir/proj.log")"
[ "${status[2]}" -eq 0 ] || fail "the run from ~/side: parallel exits with ${status[2]}: $(cat "$dir/side.log")"
check_run "$home" "$dir/reference/home" "the run from the home"
check_run "$home/proj" "$dir/reference/proj" "the run from ~/proj"
check_run "$home/side" "$dir/reference/side" "the run from ~/side"
per_host=$(awk -F'\t' 'FNR > 1 { n[$2]++ } END { for (h in n) printf "%s %d, ", h, n[h] }' \
  "$home/out/jobs.log" "$home/proj/out/jobs.log" "$home/side/out/jobs.log")

# Again from the home, over the outputs it made: each is replaced by the same bytes.
rm "$home/out/jobs.log"
recipe "$home" "${home_names[@]}" >"$dir/again.log" 2>&1 || fail "the run again: parallel exits with $?: $(cat "$dir/again.log")"
check_home "the run again"
check_run "$home" "$dir/reference/home" "the run again"

echo "fanout_test: three runs at once on one home (names relative, absolute, through ..), ${#names[@]} outputs each, all identical to a local run of" \
  "their own inputs (jobs on ${per_host%, }); no file of the home lost or changed," \
  "nothing left behind; $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s; again over" \
  "its outputs, the same bytes"
