#!/usr/bin/env bash
# scripts/setup as a user who is not root, on a machine where nothing is installed yet (a
# dpkg-query that knows no package): without sudo it says to run as root or install sudo and
# names what the purpose needs, touching apt not at all; with sudo it goes through sudo. When it
# installs openssh-server, which the tests need but start themselves, no service may start
# during the install and ssh is disabled at boot and stopped after it; an ssh installed before
# is left alone.
#   setup_test.sh SETUP
# As root the script runs as nobody (setpriv), and once more where the machine has no policy-rc.d
# of its own (a private mount over /usr/sbin); exits 77 when nobody is not possible.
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
# apt-get and sudo, when there, note how they were called; what sudo is to write with tee goes
# to the file policy.
printf '#!/bin/sh\necho "apt-get $*" >>%s/calls\n' "$dir" >"$dir/apt-get"
printf '#!/bin/sh\necho "sudo $*" >>%s/calls\n[ "$1" != tee ] || cat >%s/policy\n' "$dir" "$dir" >"$dir/sudo"
chmod 755 "$dir/bin/dpkg-query" "$dir/apt-get" "$dir/sudo"
touch "$dir/calls" "$dir/policy" && chmod 666 "$dir/calls" "$dir/policy"
# A machine where only openssh-server is installed.
mkdir "$dir/ssh-bin"
for tool in bash grep id cat; do ln -s "$(command -v "$tool")" "$dir/ssh-bin/$tool"; done
ln -s "$dir/sudo" "$dir/ssh-bin/sudo"
printf '#!/bin/sh\ncase "$*" in *openssh-server*) echo "install ok installed" ;; *) exit 1 ;; esac\n' >"$dir/ssh-bin/dpkg-query"
chmod 755 "$dir/ssh-bin/dpkg-query"

hide_policy=()
run_setup() { # PATH PURPOSE: stdout and stderr together in $out, the status in $status
  set +e
  out=$(cd "$dir" && "${hide_policy[@]}" "${as_user[@]}" env -i PATH="$1" bash "$dir/setup" "$2" 2>&1)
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

# The line of the first call in calls that starts with PREFIX, 0 when there is none.
call() { grep -n -m1 -F -- "$1" "$dir/calls" | cut -d: -f1 || echo 0; }

# Without sudo, the advice for openssh-server says how to keep ssh from running.
rm "$dir/bin/sudo"
run_setup "$dir/bin" test
[[ "$out" == *"after it: systemctl disable --now ssh"* ]] || fail "test without sudo gives no advice for ssh: $out"
ln -s "$dir/sudo" "$dir/bin/sudo"

# Installing openssh-server: no start while apt installs, then ssh disabled and stopped. Where
# the machine has a policy-rc.d of its own, it is kept; as root, also as if it had none.
ssh_installs=(own)
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then ssh_installs+=(none); fi
if [ ! -e /lib/systemd/system/ssh.service ] || [ ! -e /etc/init.d/ssh ]; then
  echo "setup_test: openssh-server's service files are not on this machine; only the install itself is checked"
fi
for policy_case in "${ssh_installs[@]}"; do
  : >"$dir/calls" && : >"$dir/policy"
  hide_policy=()
  [ "$policy_case" = none ] && hide_policy=(unshare -m sh -c 'mount -t tmpfs none /usr/sbin && exec "$@"' sh)
  have_policy=$("${hide_policy[@]}" sh -c '[ -e /usr/sbin/policy-rc.d ] && echo yes || echo no')
  run_setup "$dir/bin" test
  [ "$status" -eq 0 ] || fail "test with sudo ($policy_case policy): exit $status: $out"
  install=$(call "sudo apt-get install")
  [ "$install" -gt 0 ] || fail "test with sudo: no install: $(cat "$dir/calls")"
  if [ "$have_policy" = no ]; then
    placed=$(call "sudo tee /usr/sbin/policy-rc.d") removed=$(call "sudo rm -f /usr/sbin/policy-rc.d")
    [ "$placed" -gt 0 ] && [ "$placed" -lt "$install" ] && [ "$removed" -gt "$install" ] ||
      fail "no policy-rc.d in place for the install alone: $(cat "$dir/calls")"
    set +e; sh "$dir/policy" ssh start; answer=$?; set -e
    [ "$answer" -eq 101 ] || fail "the policy-rc.d answers $answer to 'ssh start', not 101 (refused): $(cat "$dir/policy")"
  else
    ! grep -q policy-rc.d "$dir/calls" || fail "the machine's own policy-rc.d was touched: $(cat "$dir/calls")"
  fi
  if [ -e /lib/systemd/system/ssh.service ]; then
    disabled=$(call "sudo deb-systemd-helper disable ssh.service")
    [ "$disabled" -gt "$install" ] || fail "ssh.service is not disabled after the install: $(cat "$dir/calls")"
  fi
  if [ -e /etc/init.d/ssh ]; then
    [ "$(call "sudo update-rc.d ssh disable")" -gt "$install" ] ||
      fail "ssh's System V links are not disabled after the install: $(cat "$dir/calls")"
    stopped=$(call "sudo invoke-rc.d ssh stop")
    [ -d /run/systemd/system ] && stopped=$(call "sudo systemctl stop ssh.service")
    [ "$stopped" -gt "$install" ] || fail "ssh is not stopped after the install: $(cat "$dir/calls")"
  fi
done
hide_policy=()

# An openssh-server that was there before is the machine's own: setup leaves it as it is, while
# the servers it does install now (munge and Slurm's) are disabled after their install.
: >"$dir/calls"
run_setup "$dir/ssh-bin" test
[ "$status" -eq 0 ] || fail "test with ssh installed: exit $status: $out"
grep -q 'apt-get install' "$dir/calls" || fail "test with ssh installed installed nothing: $(cat "$dir/calls")"
! grep -qE '(disable|stop) ssh( |$)|ssh\.(service|socket)' "$dir/calls" || fail "an installed ssh was touched: $(cat "$dir/calls")"
install=$(call "sudo apt-get install")
for service in munge slurmctld slurmd; do
  [[ "$out" == *"setup: $service is installed for the tests, which start their own: it is disabled and not running"* ]] ||
    fail "setup does not say it left $service off: $out"
  if [ -e "/lib/systemd/system/$service.service" ]; then
    [ "$(call "sudo deb-systemd-helper disable $service.service")" -gt "$install" ] ||
      fail "$service.service is not disabled after the install: $(cat "$dir/calls")"
  fi
done

run_setup "$dir/bin" frobnicate
[ "$status" -eq 2 ] || fail "an unknown purpose: exit $status: $out"
echo "setup_test: each purpose names its packages without sudo, and installs through sudo with it;" \
  "openssh-server is installed with no start and left disabled (policy cases: ${ssh_installs[*]}), an installed one left alone;" \
  "so are munge, slurmctld and slurmd"
