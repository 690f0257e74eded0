#!/usr/bin/env bash
# The Debian package as a user gets it:
#   package_test.sh DEB VERSION WITH_GUI(ON|OFF) HARDENED(ON|OFF)
# its control fields, every file it promises (unpacked with dpkg -x into a temporary root), the
# installed mendo-batch --version, the programs' hardening, the icons, what lintian,
# desktop-file-validate and appstreamcli say of it, and the software-centre catalogue
# appstreamcli compose makes of it.
set -euo pipefail
deb=$1 version=$2 gui=$3 hardened=${4:-OFF}
fail() { echo "package_test: $*" >&2; exit 1; }

[ -f "$deb" ] || fail "no package at $deb"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = mendora ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the version resource says $version"
[ "$(field Section)" = video ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
depends=$(field Depends)
wanted=(libc6 libstdc++6 libavcodec)
[ "$gui" = ON ] && wanted+=(libqt6widgets6 qt6-qpa-plugins)
for dep in "${wanted[@]}"; do
  [[ ", $depends" == *", $dep"* ]] || fail "Depends lacks $dep: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
files=(
  usr/bin/mendo-batch
  usr/share/man/man1/mendo-batch.1.gz
  usr/share/doc/mendora/copyright
  usr/share/doc/mendora/changelog.gz
)
if [ "$gui" = ON ]; then
  files+=(
    usr/bin/mendo
    usr/share/man/man1/mendo.1.gz
    usr/share/applications/io.github.mendora.Mendora.desktop
    usr/share/metainfo/io.github.mendora.Mendora.metainfo.xml
    usr/share/icons/hicolor/32x32/apps/mendora.xpm
    usr/share/pixmaps/mendora.xpm
  )
  for size in 48 64 128 256; do files+=("usr/share/icons/hicolor/${size}x$size/apps/mendora.png"); done
fi
for f in "${files[@]}"; do
  [ -s "$root/$f" ] || fail "$f is missing"
done
for f in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/mendora/changelog.gz; do
  gzip -t "$f" || fail "${f#"$root"/} is not gzip"
done

# Debian's hardening on each program: position-independent, relocations read-only and bound at
# start, the stack protector, and the fortified calls of the C library.
binaries=()
if [ "$hardened" = ON ]; then
  binaries+=(usr/bin/mendo-batch)
  [ "$gui" = ON ] && binaries+=(usr/bin/mendo)
fi
for b in "${binaries[@]}"; do
  elf=$root/$b
  readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$b is not position-independent"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$b has no read-only relocations (relro)"
  readelf -dW "$elf" | grep -q 'BIND_NOW' || fail "$b does not bind at start (-z now)"
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$b has no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$b calls no fortified functions"
done

out=$("$root/usr/bin/mendo-batch" --version) || fail "the installed mendo-batch --version failed"
[ "$out" = "mendo-batch (Mendora) $version" ] || fail "mendo-batch --version printed '$out'"
if [ "$gui" = ON ]; then
  out=$("$root/usr/bin/mendo" --version) || fail "the installed mendo --version failed"
  [[ "$out" == *" $version"* ]] || fail "mendo --version printed '$out'"
  desktop-file-validate "$root/usr/share/applications/io.github.mendora.Mendora.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
  metainfo=$root/usr/share/metainfo/io.github.mendora.Mendora.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metainfo"
  # The whole installed tree: the entry the metainfo launches is there, with the same name.
  appstreamcli validate-tree --no-net "$root" || fail "appstreamcli refuses the installed tree"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

  # Each icon is a PNG of its size, with a palette: the picture's own colours, no blends.
  for size in 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x$size/apps/mendora.png
    header=$(od -An -tx1 -N26 "$png" | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the ${size}x$size icon is not a PNG"
    [ "$((16#${header:32:8})) $((16#${header:40:8}))" = "$size $size" ] ||
      fail "the ${size}x$size icon is $((16#${header:32:8}))x$((16#${header:40:8}))"
    [ "${header:48:4}" = 0803 ] || fail "the ${size}x$size icon is not 8-bit with a palette"
  done

  # What a software centre gets: the catalogue appstream-compose makes of the installed tree
  # holds the component, with an icon it found.
  catalog=$(mktemp -d)
  appstreamcli compose --no-color --origin=mendora --result-root="$catalog" --prefix=/usr "$root" >"$catalog.log" 2>&1 ||
    fail "appstreamcli compose failed: $(cat "$catalog.log")"
  xml=$(zcat "$catalog"/usr/share/swcatalog/xml/mendora.xml.gz 2>/dev/null || true)
  [[ "$xml" == *"<id>io.github.mendora.Mendora</id>"* ]] ||
    fail "the catalogue lacks the component: $(cat "$catalog.log") $(find "$catalog" -type f)"
  [[ "$xml" == *'<icon type="cached"'* ]] || fail "the component has no icon in the catalogue: $xml"
  for size in 64x64 128x128; do
    [ -s "$catalog/usr/share/swcatalog/icons/mendora/$size/io.github.mendora.Mendora.png" ] ||
      fail "no $size icon in the catalogue: $(find "$catalog" -type f)"
  done
  rm -rf "$catalog" "$catalog.log"
fi

lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
echo "package_test: $(basename "$deb") holds all ${#files[@]} files and passes lintian"
