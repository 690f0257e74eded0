#!/usr/bin/env bash
# The Debian package as a user gets it:
#   package_test.sh DEB VERSION WITH_GUI(ON|OFF)
# its control fields, every file it promises (unpacked with dpkg -x into a temporary root), the
# installed mendo-batch --version, and what lintian, desktop-file-validate and
# appstreamcli say of it.
set -euo pipefail
deb=$1 version=$2 gui=$3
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
fi
for f in "${files[@]}"; do
  [ -s "$root/$f" ] || fail "$f is missing"
done
for f in "$root"/usr/share/man/man1/*.gz "$root"/usr/share/doc/mendora/changelog.gz; do
  gzip -t "$f" || fail "${f#"$root"/} is not gzip"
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
fi

lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
echo "package_test: $(basename "$deb") holds all ${#files[@]} files and passes lintian"
