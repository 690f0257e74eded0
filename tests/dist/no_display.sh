#!/usr/bin/env bash
# mendo with no display to open its window on says so in one line on standard error and ends
# with 1, whatever the way it was left without one; given a display it goes on to Qt.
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

# Given a display, even one that is not there, the program goes on to the window system, which
# has its own say.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$mendo" -display :65000 2>&1 >/dev/null)
if [[ "$out" == *"$expected"* ]]; then
  echo "-display given: '$out'"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "mendo: no display, said and ended with 1 in every case"
exit "$failed"
