#!/usr/bin/env bash
# End-to-end tests of the real program under a real X server (Xvfb): keys typed with xdotool,
# the window title read back, the saved file checked with mendo-batch.
#
#   e2e.sh CASE MENDO MENDO_BATCH DEMO_AVI
#
# CASE is open-navigate, play-stop, save-close, float-keys, dialog-iconify or library-log. Exits 77 (skipped)
# when Xvfb or xdotool is missing (float-keys and dialog-iconify: or openbox), so a machine
# without them reports the tests as skipped, not passed.
#
# CASE screenshots (not a test) writes the README's pictures into the folder $SHOT_DIR, with
# ImageMagick's import.
set -uo pipefail

CASE=$1
MENDO=$(realpath "$2") BATCH=$(realpath "$3") DEMO=$(realpath "$4")
readonly CASE MENDO BATCH DEMO
readonly TIMEOUT=20  # seconds any one expected change may take
# The standard toolbar's gripper in the main window (client pixels, scale 1, the DejaVu fonts
# scripts/setup installs): under the menu bar, at the bar's left edge.
readonly GRIPPER_X=7 GRIPPER_Y=34

# Under LeakSanitizer (the asan preset) the exit check must not trip over system libraries.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/../lsan.supp"

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is not installed; skipping"
    exit 77
  fi
done

WORK=$(mktemp -d)
XVFB_PID=
MENDO_PID=
WM_PID=
cleanup() {
  [ -n "$MENDO_PID" ] && kill "$MENDO_PID" 2>/dev/null
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "e2e $CASE: FAIL: $*"
  if [ -n "${WINDOW:-}" ]; then echo "e2e: the window title is '$(title)'"; fi
  if [ -s "$WORK/mendo.log" ]; then echo "e2e: mendo wrote:"; sed 's/^/  /' "$WORK/mendo.log"; fi
  exit 1
}

# A display number of its own, so tests can run side by side.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local i
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    if grep -q '[0-9]' "$WORK/display" 2>/dev/null; then
      export DISPLAY=":$(tr -dc 0-9 <"$WORK/display")"
      return 0
    fi
    sleep 0.1
  done
  fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
}

# A window manager (openbox), as on a user's desktop: it decides which window has the keyboard.
start_wm() {
  if ! command -v openbox >/dev/null; then
    echo "e2e: openbox is not installed; skipping"
    exit 77
  fi
  openbox --sm-disable >"$WORK/wm.log" 2>&1 &
  WM_PID=$!
  local i
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then return 0; fi
    sleep 0.1
  done
  fail "openbox did not start: $(cat "$WORK/wm.log")"
}

title() { xdotool getwindowname "$WINDOW" 2>/dev/null; }

# Waits until the title matches the extended regular expression.
wait_title() {
  local i
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    if title | grep -Eq -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "the title never matched '$1'"
}

# The top-level window whose name matches, once it is mapped.
wait_window() {
  local i id
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

keys() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  shift
  xdotool key --delay 60 "$@"
}

start_mendo() {
  cp "$DEMO" "$WORK/clip.avi"
  (cd "$WORK" && exec "$MENDO") >"$WORK/mendo.log" 2>&1 &
  MENDO_PID=$!
  WINDOW=$(wait_window '^Mendora 1\.0') || fail "the main window did not appear"
}

# Types a path into the file dialog's name field and presses Return. On a loaded machine a dialog
# can be mapped before it takes the keyboard, and keys sent then are lost: wait until it has the
# focus, and type again if it is still the focused window a while after Return.
type_into_dialog() {
  local dialog=$1 path=$2 attempt i
  for ((attempt = 0; attempt < 3; attempt++)); do
    for ((i = 0; i < TIMEOUT * 10; i++)); do
      xdotool windowfocus "$dialog" 2>/dev/null
      [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && break
      sleep 0.1
    done
    sleep 0.2
    xdotool key ctrl+a
    xdotool type --delay 20 "$path"
    xdotool key Return
    for ((i = 0; i < 30; i++)); do
      [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] || return 0
      sleep 0.1
    done
  done
}

# Ctrl+O, then the file's name typed into the dialog and Return.
open_clip() {
  keys "$WINDOW" ctrl+o
  local dialog
  dialog=$(wait_window '^Open') || fail "the Open dialog did not appear"
  type_into_dialog "$dialog" "$WORK/clip.avi"
  wait_title '^Mendora 1\.0 \[clip\.avi \(Frame 1\)\]$'
}

# Whether the program has FFmpeg's decoding library mapped.
has_ffmpeg() { grep -q 'libavcodec\.so' "/proc/$MENDO_PID/maps"; }

# FFmpeg's libraries come with the first Open, not before: the window is up without them.
case_open_navigate() {
  start_mendo
  has_ffmpeg && fail "FFmpeg's libraries were loaded before a video was opened"
  open_clip
  has_ffmpeg || fail "the video opened without FFmpeg's libraries"
  keys "$WINDOW" ctrl+e ctrl+e ctrl+e
  wait_title '\(Frame 4\)\]$'
  keys "$WINDOW" ctrl+i
  wait_title '\(Frame 3\)\]$'
}

# Overwrites 8 bytes in the middle of the second video sample of an AVI.
damage_second_sample() {
  local file=$1 movi offset size
  movi=$(grep -obUa movi "$file" | head -1 | cut -d: -f1)
  offset=$(grep -obUa 00dc "$file" | awk -F: -v movi="$movi" '$1 > movi && ++n == 2 { print $1; exit }')
  [ -n "$offset" ] || fail "$file has no second sample"
  size=$(od -An -tu4 -j $((offset + 4)) -N4 "$file" | tr -d ' ')
  printf '\377\377\377\377\377\377\377\377' |
    dd of="$file" bs=1 seek=$((offset + 8 + size / 2)) conv=notrunc status=none
}

# FFmpeg's own log stays off standard error, unless MENDO_LIBRARY_LOG=1 asks for it: then its
# lines come after "mendo: ". The clip is an FFV1 file with a damaged slice, which its decoder
# finds by the slice's checksum.
case_library_log() {
  "$BATCH" -q --codec ffv1 "$DEMO" "$WORK/damaged.avi" || fail "mendo-batch could not write the FFV1 clip"
  damage_second_sample "$WORK/damaged.avi"
  local asked
  for asked in "" 1; do
    export MENDO_LIBRARY_LOG=$asked
    start_mendo
    cp "$WORK/damaged.avi" "$WORK/clip.avi"
    open_clip
    if [ -n "$asked" ]; then
      grep -q '^mendo: \[ffv1 @ 0x' "$WORK/mendo.log" || fail "MENDO_LIBRARY_LOG=1 showed no line of FFmpeg's"
      grep -v '^mendo: ' "$WORK/mendo.log" | grep -q ' @ 0x' && fail "a line of FFmpeg's came without 'mendo: '"
    else
      grep -q ' @ 0x' "$WORK/mendo.log" && fail "FFmpeg's log reached standard error unasked"
    fi
    kill "$MENDO_PID"
    wait "$MENDO_PID" 2>/dev/null
    MENDO_PID=
  done
  return 0
}

# Waits until the title is no longer $1.
wait_title_change() {
  local i
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    if [ "$(title)" != "$1" ]; then return 0; fi
    sleep 0.1
  done
  fail "the title stayed '$1'"
}

# Waits until the title has stayed the same for a whole second; leaves it in STEADY.
STEADY=
wait_title_steady() {
  local i n=0 last now
  last=$(title)
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    sleep 0.1
    now=$(title)
    if [ "$now" = "$last" ]; then
      n=$((n + 1))
      if [ "$n" -ge 10 ]; then STEADY=$now; return 0; fi
    else
      n=0
      last=$now
    fi
  done
  fail "the title never settled (last '$last')"
}

# Repeat on, Play from the Edit menu: the title keeps changing; Stop from the same menu: it
# settles on one frame. Both are waited for, so a loaded machine only makes them slower.
case_play_stop() {
  start_mendo
  open_clip
  keys "$WINDOW" ctrl+r
  local before t1 t2
  before=$(title)
  keys "$WINDOW" alt+e p
  wait_title_change "$before"
  t1=$(title)
  wait_title_change "$t1"
  keys "$WINDOW" alt+e t
  wait_title_steady
  t1=$STEADY
  sleep 0.5
  t2=$(title)
  [ "$t1" = "$t2" ] || fail "stopped, the title still changed from '$t1' to '$t2'"
  echo "$t1" | grep -Eq '^Mendora 1\.0 \[clip\.avi \(Frame [0-9]+\)\]$' || fail "unexpected title '$t1'"
}

# Video > Filters > Invert, Ctrl+S into out.avi: the file holds every frame inverted, the same
# bytes as mendo-batch writes for the same job. File > Exit, Yes: the program ends.
case_save_close() {
  start_mendo
  open_clip
  keys "$WINDOW" alt+d Down Right Down Return
  keys "$WINDOW" ctrl+s
  local dialog i
  dialog=$(wait_window '^Save') || fail "the Save dialog did not appear"
  type_into_dialog "$dialog" "$WORK/out.avi"
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    if [ -s "$WORK/out.avi" ]; then break; fi
    sleep 0.1
  done
  [ -s "$WORK/out.avi" ] || fail "out.avi was not written"
  sleep 0.5
  local info expected
  info=$("$BATCH" --info "$WORK/out.avi") || fail "mendo-batch --info refused out.avi"
  expected=$("$BATCH" --info "$WORK/clip.avi")
  [ "$info" = "$expected" ] || fail "out.avi is '$info', the clip '$expected'"
  "$BATCH" -y --filter invert "$WORK/clip.avi" "$WORK/ref.avi" >/dev/null 2>&1 || fail "mendo-batch failed"
  cmp -s "$WORK/out.avi" "$WORK/ref.avi" || fail "out.avi differs from mendo-batch's inverted clip"

  keys "$WINDOW" alt+f x
  local box
  box=$(wait_window '^Exit') || fail "the exit question did not appear"
  keys "$box" alt+y
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    if ! kill -0 "$MENDO_PID" 2>/dev/null; then
      wait "$MENDO_PID"
      local rc=$?
      MENDO_PID=
      [ "$rc" -eq 0 ] || fail "mendo exited with $rc"
      return 0
    fi
    sleep 0.1
  done
  fail "mendo did not exit after Yes"
}

# Under a window manager: the standard toolbar dragged out by its gripper floats in a window of
# its own, and the keys typed next, with nothing clicked or focused in between, still reach the
# main window: Ctrl+E and Ctrl+I step through the clip.
case_float_keys() {
  start_wm
  start_mendo
  open_clip
  local x y
  x=$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ {print $4}')
  y=$(xwininfo -id "$WINDOW" | awk '/Absolute upper-left Y/ {print $4}')
  x=$((x + GRIPPER_X)) y=$((y + GRIPPER_Y))
  xdotool mousemove --sync "$x" "$y" mousedown 1
  local i
  for ((i = 1; i <= 8; i++)); do
    xdotool mousemove --sync "$((x + 40 * i))" "$((y + 30 * i))"
    sleep 0.05
  done
  xdotool mouseup 1
  wait_window '^Standart Toolbar$' >/dev/null || fail "the toolbar did not float"
  sleep 0.5
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$WINDOW" ] || fail "the main window is no longer the active one"
  xdotool key --delay 60 ctrl+e ctrl+e
  wait_title '\(Frame 3\)\]$'
  xdotool key --delay 60 ctrl+i
  wait_title '\(Frame 2\)\]$'
}

# Under a window manager: the About box and the Exit question are asked to minimise (as their
# minimise box or a task bar would ask); each stays on the screen, and so does the main window.
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State/ {print $3}'; }
expect_no_iconify() {
  local window=$1 what=$2
  xdotool windowminimize "$window" 2>/dev/null
  sleep 1
  [ "$(map_state "$window")" = IsViewable ] || fail "$what was minimised"
  [ "$(map_state "$WINDOW")" = IsViewable ] || fail "the main window went with $what"
}
case_dialog_iconify() {
  start_wm
  start_mendo
  keys "$WINDOW" alt+h a
  local about box
  about=$(wait_window '^About Mendora$') || fail "the About box did not appear"
  expect_no_iconify "$about" "the About box"
  keys "$about" Escape
  keys "$WINDOW" alt+f x
  box=$(wait_window '^Exit$') || fail "the exit question did not appear"
  expect_no_iconify "$box" "the exit question"
  keys "$box" alt+n
  sleep 0.5
  kill -0 "$MENDO_PID" 2>/dev/null || fail "mendo ended after No"
}

# The main window with the clip on frame 12 beside its median, and the frame rate dialog.
case_screenshots() {
  [ -n "${SHOT_DIR:-}" ] || fail "set SHOT_DIR to the folder for the pictures"
  command -v import >/dev/null || fail "ImageMagick's import is not installed"
  start_mendo
  xdotool windowsize --sync "$WINDOW" 672 400 2>/dev/null || xdotool windowsize "$WINDOW" 672 400
  open_clip
  local i
  for ((i = 1; i < 12; i++)); do keys "$WINDOW" ctrl+e; done
  wait_title '\(Frame 12\)\]$'
  keys "$WINDOW" alt+d Down Right Down Down Down Down Return
  sleep 0.5
  import -window "$WINDOW" "$SHOT_DIR/mendora-median.png"
  keys "$WINDOW" alt+d Return
  local dialog
  dialog=$(wait_window '^Video Frame Rate Settings') || fail "the frame rate dialog did not appear"
  sleep 0.5
  import -window "$dialog" "$SHOT_DIR/mendora-framerate.png"
  keys "$dialog" Escape
}

start_xvfb
"case_${CASE//-/_}"
echo "e2e $CASE: ok"
