#!/usr/bin/env bash
# mendo with no display to open its window on says so in one line on standard error and ends
# with 1, whatever the way it was left without one; so does one given a display it cannot open.
#   no_display.sh MENDO
set -uo pipefail
mendo=$1
readonly expected='mendo: no display (set DISPLAY, or use mendo-batch without one)'
failed=0

# Each case: what it is, then the environment and arguments (env's form) of the run.
check() {
  local what=$1 out rc
  shift
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 1 ] || [ "$out" != "$expected" ]; then
    echo "$what: exit $rc, standard error '$out'"
    failed=1
  fi
}
check "nothing set" "$mendo"
check "X11 named, no DISPLAY" QT_QPA_PLATFORM=xcb "$mendo"
check "X11 named as an option" "$mendo" -platform xcb
check "an empty DISPLAY" DISPLAY= "$mendo"

# Given a display that is not there (no X server on it, a Wayland socket that nobody serves),
# the window system cannot open it: said in one line that names it, and 1, not Qt's abort.
run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
dead() {
  local what=$1 name=$2 out rc
  shift 2
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$run" timeout 20 env "$@" 2>&1 >/dev/null)
  rc=$?
  local want="mendo: cannot open the display $name (set DISPLAY, or use mendo-batch without one)"
  if [ "$rc" -ne 1 ] || [ "$(printf '%s\n' "$out" | tail -n 1)" != "$want" ] || [[ "$out" == *Reinstalling* ]]; then
    echo "$what: exit $rc, standard error '$out'"
    failed=1
  fi
}
dead "a DISPLAY with no server" :65000 DISPLAY=:65000 "$mendo"
dead "-display with no server" :65001 "$mendo" -display :65001
dead "a dead Wayland socket, no DISPLAY" dead-socket WAYLAND_DISPLAY=dead-socket "$mendo"
dead "both dead" "dead-socket or :65000" WAYLAND_DISPLAY=dead-socket DISPLAY=:65000 "$mendo"
[ "$failed" -eq 0 ] && echo "mendo: no display or a dead one, said and ended with 1 in every case"
exit "$failed"
