#!/usr/bin/env bash
# The README's fan-out over ssh, for real: an sshd of its own on 127.0.0.1 (a free high port,
# throw-away host and user keys in this test's folder, nothing of the system's ssh set-up read or
# changed), 20 short videos whose names hold spaces, quotes and a leading dash, four jobs on the
# "remote" (the same machine, working in a folder of its own) and four here. Every output must be
# the bytes a local run writes, the job log all 0, and nothing may be left on the remote.
#   fanout_test.sh MENDO_BATCH
# Exits 77 (skipped) when sshd, ssh, rsync, parallel or ffmpeg is missing.
set -euo pipefail
batch=$(realpath "$1")
fail() { echo "fanout_test: $*" >&2; exit 1; }
for tool in /usr/sbin/sshd ssh ssh-keygen rsync parallel ffmpeg; do
  command -v "$tool" >/dev/null || { echo "fanout_test: $tool is not installed"; exit 77; }
done

dir=$(mktemp -d)
keys=$dir/ssh remote=$dir/remote work=$dir/work
sshd_pid=
cleanup() {
  # The shared connection first (its master ends with it), then the server, by its pid.
  [ -S "$keys"/master-* ] 2>/dev/null && ssh -F "$keys/ssh_config" -O exit remote 2>/dev/null || true
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
# As root, sshd wants its privilege-separation folder, which the system's service makes at start.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -p -m 0755 /run/sshd
fi

mkdir -p -m 0700 "$keys"
mkdir -p "$remote" "$work/videos" "$work/out" "$dir/reference"
ssh-keygen -q -t ed25519 -N '' -f "$keys/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$keys/user_key"

# The remote side: every command of this key runs in the remote's folder, with mendo-batch on
# its PATH, as on a host where it is installed.
printf 'command="cd %s && PATH=%s:$PATH && eval \\"$SSH_ORIGINAL_COMMAND\\"",restrict %s\n' \
  "$remote" "$(dirname "$batch")" "$(cat "$keys/user_key.pub")" >"$keys/authorized_keys"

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
Host remote
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $keys/known_hosts
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster auto
  ControlPath $keys/master-%C
  ControlPersist 120
CONF
/usr/sbin/sshd -D -f "$keys/sshd_config" -E "$keys/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do
  ssh -F "$keys/ssh_config" remote true 2>/dev/null && break
  kill -0 "$sshd_pid" 2>/dev/null || fail "sshd did not start: $(cat "$keys/sshd.log")"
  sleep 0.1
done
[ "$(ssh -F "$keys/ssh_config" remote pwd)" = "$remote" ] || fail "the remote does not work in its folder"

# 20 short videos, 16x16, 3 frames, names a shell and rsync must both get right.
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
for i in "${!names[@]}"; do
  ffmpeg -v error -f lavfi -i "testsrc=size=16x16:rate=15,hue=h=$((i * 17))" -frames:v 3 -c:v mjpeg \
    "$work/videos/${names[$i]}"
  "$batch" --filter median -- "$work/videos/${names[$i]}" "$dir/reference/${names[$i]}"
done

# The README's form, with the test's ssh set-up and host names.
start=$(date +%s.%N)
(
  cd "$work"
  export PATH=$(dirname "$batch"):$PATH
  RSYNC_OLD_ARGS=1 parallel --ssh "ssh -F $keys/ssh_config" --sshlogin 4/remote,4/: --retries 3 \
    --joblog out/jobs.log --transfer --return out/{/} --cleanup \
    'mkdir -p out/.{#} && mendo-batch --filter median -- {} out/{/}; s=$?; rmdir out/.{#}; exit $s' \
    ::: videos/*.avi
) || fail "parallel exits with $?"
end=$(date +%s.%N)

identical=0
for name in "${names[@]}"; do
  [ -f "$work/out/$name" ] || fail "out/$name did not come back"
  cmp -s "$work/out/$name" "$dir/reference/$name" || fail "out/$name differs from a local run"
  identical=$((identical + 1))
done
extra=$(cd "$work/out" && find . -mindepth 1 ! -name jobs.log ! -name '*.avi')
[ -z "$extra" ] || fail "out/ holds more than the outputs: $extra"
statuses=$(awk -F'\t' 'NR > 1 { print $7 }' "$work/out/jobs.log" | sort | uniq -c)
[ "$(awk -F'\t' 'NR > 1 && $7 != 0' "$work/out/jobs.log" | wc -l)" -eq 0 ] ||
  fail "the job log holds a failure: $(cat "$work/out/jobs.log")"
hosts=$(awk -F'\t' 'NR > 1 { print $2 }' "$work/out/jobs.log" | sort -u | tr '\n' ' ')
[ "$hosts" = ": remote " ] || fail "the jobs did not run on both sides: $hosts $(cat "$work/out/jobs.log")"
left=$(cd "$remote" && find . -mindepth 1)
[ -z "$left" ] || fail "left on the remote: $left"

remote_jobs=$(awk -F'\t' 'NR > 1 && $2 == "remote"' "$work/out/jobs.log" | wc -l)
echo "fanout_test: ${#names[@]} outputs, $identical identical to a local run, $remote_jobs of them made on the remote;" \
  "job log statuses: $(echo $statuses); nothing left on the remote; $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
