#!/usr/bin/env bash
# Two packages of the same build made at different moments hold the same bytes, and every time
# stamp inside is the time of the commit that was built.
#   package_reproducible.sh CPACK CPACK_CONFIG SOURCE_DIR
# Exits 77 (skipped) without git or outside a checkout: then nothing dates the package.
set -euo pipefail
cpack=$1 config=$2 source=$3
fail() { echo "package_reproducible: $*" >&2; exit 1; }
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || { echo "package_reproducible: no git commit"; exit 77; }
[ -z "${SOURCE_DATE_EPOCH:-}" ] || fail "SOURCE_DATE_EPOCH is set in the test's environment"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
make_package() { # OUTPUT_DIR: the one .deb made there
  "$cpack" -G DEB --config "$config" -B "$1" >"$1.log" 2>&1 || fail "cpack failed: $(cat "$1.log")"
  ls "$1"/*.deb
}
first=$(make_package "$dir/first")
# The second starts in a later second of the clock, so times taken from it would differ.
started=$(date +%s)
while [ "$(date +%s)" = "$started" ]; do sleep 0.2; done
second=$(make_package "$dir/second")

cmp "$first" "$second" || {
  diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") | head -20 >&2
  fail "two packages of the same build differ"
}
# Every file's and folder's time, and the control files', is the commit's.
want=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
[ "$(TZ=UTC0 dpkg-deb --fsys-tarfile "$first" | TZ=UTC0 tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u)" = "$want" ] ||
  fail "file times in the package are not the commit's ($want): $(TZ=UTC0 dpkg-deb --fsys-tarfile "$first" | TZ=UTC0 tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u | head -5)"
[ "$(TZ=UTC0 dpkg-deb --ctrl-tarfile "$first" | TZ=UTC0 tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u)" = "$want" ] ||
  fail "control times in the package are not the commit's ($want)"
echo "package_reproducible: $(basename "$first") twice, the same $(stat -c %s "$first") bytes, every time stamp $want (the commit)"
