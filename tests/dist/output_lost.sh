#!/usr/bin/env bash
# What a program prints on standard output must arrive: each command below, its output sent to a
# full disk (/dev/full), exits 1 and says why on standard error.
#   output_lost.sh PROGRAM [ARGUMENT...]...   (one command per argument, split at blanks)
set -uo pipefail
[ -w /dev/full ] || { echo "no /dev/full: skipped"; exit 0; }
failed=0
for command in "$@"; do
  read -r -a words <<<"$command"
  err=$("${words[@]}" 2>&1 >/dev/full)
  status=$?
  if [ "$status" -ne 1 ] || ! grep -q "cannot be written: No space left on device" <<<"$err"; then
    echo "FAIL: $command > /dev/full: exit $status, standard error: '$err'"
    failed=1
  else
    echo "ok: $command > /dev/full: exit 1, $err"
  fi
done
exit $failed
