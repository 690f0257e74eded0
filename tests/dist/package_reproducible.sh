#!/usr/bin/env bash
# The packages of the same build made twice at different moments hold the same bytes, and every
# time stamp inside is the time of the commit that was built.
#   package_reproducible.sh CPACK CPACK_CONFIG SOURCE_DIR
# Exits 77 (skipped) without git or outside a checkout: then nothing dates the package.
set -euo pipefail
cpack=$1 config=$2 source=$3
fail() { echo "package_reproducible: $*" >&2; exit 1; }
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) || { echo "package_reproducible: no git commit"; exit 77; }
[ -z "${SOURCE_DATE_EPOCH:-}" ] || fail "SOURCE_DATE_EPOCH is set in the test's environment"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
make_packages() { # OUTPUT_DIR: every .deb made there
  "$cpack" -G DEB --config "$config" -B "$1" >"$1.log" 2>&1 || fail "cpack failed: $(cat "$1.log")"
  (cd "$1" && ls -- *.deb)
}
made=$(make_packages "$dir/first")
# The second run starts in a later second of the clock, so times taken from it would differ.
started=$(date +%s)
while [ "$(date +%s)" = "$started" ]; do sleep 0.2; done
[ "$(make_packages "$dir/second")" = "$made" ] || fail "the second run made other packages: $(ls "$dir/second")"

want=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
times() { # DEB fsys|ctrl: the distinct time stamps of its files, folders or control files
  TZ=UTC0 dpkg-deb "--$2-tarfile" "$1" | TZ=UTC0 tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u
}
summary=
for deb in $made; do
  first=$dir/first/$deb second=$dir/second/$deb
  cmp "$first" "$second" || {
    diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") | head -20 >&2
    fail "two $deb of the same build differ"
  }
  # Every file's and folder's time, and the control files', is the commit's.
  [ "$(times "$first" fsys)" = "$want" ] ||
    fail "file times in $deb are not the commit's ($want): $(times "$first" fsys | head -5)"
  [ "$(times "$first" ctrl)" = "$want" ] || fail "control times in $deb are not the commit's ($want)"
  summary+="$deb the same $(stat -c %s "$first") bytes, "
done
echo "package_reproducible: made twice, ${summary}every time stamp $want (the commit)"
