#!/usr/bin/env bash
# scripts/setup as a user who is not root, on a machine where nothing is installed yet (a
# dpkg-query that knows no package): without sudo it says to run as root or install sudo and
# names what the purpose needs, touching apt not at all; with sudo it goes through sudo.
#   setup_test.sh SETUP
# As root the script runs as nobody (setpriv); exits 77 when that is not possible.
set -euo pipefail
setup=$1
fail() { echo "setup_test: $*" >&2; exit 1; }

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "setup_test: no setpriv to drop root"; exit 77; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$setup" "$dir/setup"
mkdir "$dir/bin"
for tool in bash grep id cat; do ln -s "$(command -v "$tool")" "$dir/bin/$tool"; done
printf '#!/bin/sh\nexit 1\n' >"$dir/bin/dpkg-query"
# apt-get and sudo, when there, note how they were called.
printf '#!/bin/sh\necho "apt-get $*" >>%s/calls\n' "$dir" >"$dir/apt-get"
printf '#!/bin/sh\necho "sudo $*" >>%s/calls\n' "$dir" >"$dir/sudo"
chmod 755 "$dir/bin/dpkg-query" "$dir/apt-get" "$dir/sudo"
touch "$dir/calls" && chmod 666 "$dir/calls"

run_setup() { # PATH PURPOSE: stdout and stderr together in $out, the status in $status
  set +e
  out=$(cd "$dir" && "${as_user[@]}" env -i PATH="$1" bash "$dir/setup" "$2" 2>&1)
  status=$?
  set -e
}

# purpose, packages it must name, packages it must not
cases=(
  "run|cmake qt6-base-dev libavcodec-dev zlib1g-dev dpkg-dev|libgtest-dev openssh-server clang libopencv-dev"
  "test|cmake qt6-base-dev libgtest-dev openssh-server openssh-client rsync parallel appstream-compose|clang libopencv-dev"
  "bench|qt6-base-dev libbenchmark-dev libopencv-dev|openssh-server clang"
  "fuzz|clang libclang-rt-14-dev libavcodec-dev|qt6-base-dev openssh-server"
)
for c in "${cases[@]}"; do
  IFS='|' read -r purpose wanted unwanted <<<"$c"
  run_setup "$dir/bin" "$purpose"
  [ "$status" -eq 1 ] || fail "$purpose without sudo: exit $status, not 1: $out"
  [[ "$out" == *"setup: run as root, or install sudo"* ]] || fail "$purpose without sudo says: $out"
  for p in $wanted; do [[ " $out " == *" $p "* || "$out" == *" $p"$'\n'* ]] || fail "$purpose does not name $p: $out"; done
  for p in $unwanted; do [[ " $out " != *" $p "* ]] || fail "$purpose names $p: $out"; done
  [ ! -s "$dir/calls" ] || fail "$purpose without sudo called $(cat "$dir/calls")"
done

# With sudo on the PATH, apt-get goes through it.
ln -s "$dir/sudo" "$dir/bin/sudo"
run_setup "$dir/bin" run
[ "$status" -eq 0 ] || fail "run with sudo: exit $status: $out"
grep -q '^sudo apt-get install -y -q --no-install-recommends .*qt6-base-dev' "$dir/calls" ||
  fail "with sudo the install was not through it: $(cat "$dir/calls")"

run_setup "$dir/bin" frobnicate
[ "$status" -eq 2 ] || fail "an unknown purpose: exit $status: $out"
echo "setup_test: each purpose names its packages without sudo, and installs through sudo with it"
