#!/usr/bin/env bash
# Runs a command on a fresh X server of its own (Xvfb) with a window manager (openbox), the way
# a user's desktop runs the program: the window manager decides which window takes the keyboard.
#
#   xserver.sh COMMAND [ARGUMENT...]
#
# Exits with the command's status, or 77 (skipped) when Xvfb or openbox is missing.
set -uo pipefail

for tool in Xvfb openbox; do
  if ! command -v "$tool" >/dev/null; then
    echo "xserver: $tool is not installed; skipping"
    exit 77
  fi
done

WORK=$(mktemp -d)
XVFB_PID=
WM_PID=
cleanup() {
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for ((i = 0; i < 200; i++)); do
  grep -q '[0-9]' "$WORK/display" 2>/dev/null && break
  sleep 0.1
done
if ! grep -q '[0-9]' "$WORK/display"; then
  echo "xserver: Xvfb did not start: $(cat "$WORK/xvfb.log")"
  exit 1
fi
export DISPLAY=":$(tr -dc 0-9 <"$WORK/display")"

# The window manager is up once it has named itself on the root window.
openbox --sm-disable >"$WORK/wm.log" 2>&1 &
WM_PID=$!
for ((i = 0; i < 200; i++)); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

export QT_QPA_PLATFORM=xcb
# Under LeakSanitizer (the asan preset) the exit check must not trip over system libraries.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/lsan.supp"
"$@"
