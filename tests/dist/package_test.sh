#!/usr/bin/env bash
# The Debian packages as a user gets them:
#   package_test.sh BATCH_DEB DESKTOP_DEB VERSION WITH_GUI(ON|OFF) HARDENED(ON|OFF) SANITIZED(ON|OFF)
# (DESKTOP_DEB is not read without the program.) mendo-batch's package for machines without a
# display: its dependencies are FFmpeg's libraries and the C and C++ runtimes only, and nothing
# they pull in is Qt or GL. The program's package depends on it at the same version and holds
# none of its files. For each: its control fields, every file it promises (unpacked with dpkg -x
# into a temporary root), the installed programs' --version and hardening, and what lintian says
# of it; for the program also the icons, what desktop-file-validate and appstreamcli say, and
# the software-centre catalogue appstreamcli compose makes of it.
set -euo pipefail
batch_deb=$1 desktop_deb=$2 version=$3 gui=$4 hardened=${5:-OFF} sanitized=${6:-OFF}
fail() { echo "package_test: $*" >&2; exit 1; }

debs=("$batch_deb")
[ "$gui" = ON ] && debs+=("$desktop_deb")
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || fail "no package at $deb"
done
field() { dpkg-deb --field "$1" "$2"; }
# The names in a Depends field, alternatives and all, without their versions.
dependency_names() { tr ',|' '\n\n' <<<"$1" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//; /^$/d'; }

# What every package has: its name and version, the common fields, a long description.
check_control() { # DEB PACKAGE
  [ "$(field "$1" Package)" = "$2" ] || fail "$1: Package is '$(field "$1" Package)', not $2"
  [ "$(field "$1" Version)" = "$version" ] || fail "$2: Version is '$(field "$1" Version)', the version resource says $version"
  [ "$(field "$1" Section)" = video ] || fail "$2: Section is '$(field "$1" Section)'"
  [ -n "$(field "$1" Maintainer)" ] || fail "$2: no Maintainer"
  [ "$(field "$1" Description | wc -l)" -gt 2 ] || fail "$2: no long description"
}
check_depends() { # PACKAGE DEPENDS WANTED...
  local package=$1 depends=$2 dep
  shift 2
  for dep; do
    [[ ", $depends" == *", $dep"* ]] || fail "$package: Depends lacks $dep: $depends"
  done
}

# mendo-batch's package: FFmpeg's libraries and the runtimes, nothing else.
check_control "$batch_deb" mendo-batch
batch_depends=$(field "$batch_deb" Depends)
check_depends mendo-batch "$batch_depends" libc6 libstdc++6 libavcodec libavformat libavutil libswscale
while read -r dep; do
  case $dep in
    libc6 | libgcc-s1 | libstdc++6) ;;
    libavcodec[0-9]* | libavformat[0-9]* | libavutil[0-9]* | libswscale[0-9]* | libswresample[0-9]*) ;;
    # The sanitizers' runtimes, in a sanitized build only: a release package never has them.
    libasan[0-9]* | libubsan[0-9]*) [ "$sanitized" = ON ] || fail "mendo-batch depends on $dep, a sanitizer's runtime, in a build without sanitizers: $batch_depends" ;;
    *) fail "mendo-batch depends on $dep, which is neither FFmpeg's library nor the C or C++ runtime: $batch_depends" ;;
  esac
done < <(dependency_names "$batch_depends")

# What installing it pulls in, as apt resolves it (without recommends): no Qt and no GL. The X
# client libraries FFmpeg's own libraries link (for VA-API and VDPAU) come with FFmpeg, on any
# machine that has it. Needs apt's package lists; without them only the Depends above are checked.
closure() { # PACKAGE...: every package that installing them can pull in, each once
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^ ' | sed 's/^<\(.*\)>$/\1/' | sort -u
}
mapfile -t batch_names < <(dependency_names "$batch_depends")
if apt-cache show "${batch_names[@]}" >/dev/null 2>&1; then
  pulled=$(closure "${batch_names[@]}")
  unwanted=$(grep -E '^(libqt|qt[0-9]|qml|libgl[0-9x]|libgl$|libegl|libgles|libopengl|libglu|mesa-|libgbm|libwayland|xserver|x11-xserver)' <<<"$pulled" || true)
  [ -z "$unwanted" ] || fail "installing mendo-batch pulls in Qt or GL: $(echo $unwanted)"
  batch_closure="$(wc -l <<<"$pulled") packages at most"
else
  batch_closure="not resolved: apt knows none of its dependencies"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$batch_deb" "$root/batch"
batch_files=(
  usr/bin/mendo-batch
  usr/share/man/man1/mendo-batch.1.gz
  usr/share/doc/mendo-batch/copyright
  usr/share/doc/mendo-batch/changelog.gz
  usr/share/doc/mendo-batch/examples/mendo-batch.sbatch
)
check_files() { # ROOT FILE...
  local tree=$1 f
  shift
  for f; do
    [ -s "$tree/$f" ] || fail "${tree##*/}: $f is missing"
  done
  for f in "$tree"/usr/share/man/man1/*.gz "$tree"/usr/share/doc/*/changelog.gz; do
    gzip -t "$f" || fail "${f#"$tree"/} is not gzip"
  done
}
check_files "$root/batch" "${batch_files[@]}"
[ ! -e "$root/batch/usr/bin/mendo" ] || fail "mendo-batch's package holds the program"
if [ -d "$root/batch/usr/share/doc/mendo-batch/examples" ]; then
  # Examples as Debian ships them: files to read and copy, not to run from there.
  executable=$(find "$root/batch/usr/share/doc/mendo-batch/examples" -type f -perm /111)
  [ -z "$executable" ] || fail "examples are executable: $executable"
fi

# Debian's hardening on each program: position-independent, relocations read-only and bound at
# start, the stack protector, and the fortified calls of the C library.
check_hardened() { # ELF
  local elf=$1 name=${1##*/} symbols
  readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$name is not position-independent"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$name has no read-only relocations (relro)"
  readelf -dW "$elf" | grep -q 'BIND_NOW' || fail "$name does not bind at start (-z now)"
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
  grep -qE '__[a-z]+_chk@' <<<"$symbols" || fail "$name calls no fortified functions"
}
[ "$hardened" = ON ] && check_hardened "$root/batch/usr/bin/mendo-batch"

out=$("$root/batch/usr/bin/mendo-batch" --version) || fail "the installed mendo-batch --version failed"
[ "$out" = "mendo-batch (Mendora) $version" ] || fail "mendo-batch --version printed '$out'"
files=${#batch_files[@]}

if [ "$gui" = ON ]; then
  check_control "$desktop_deb" mendora
  desktop_depends=$(field "$desktop_deb" Depends)
  check_depends mendora "$desktop_depends" "mendo-batch (= $version)" libc6 libstdc++6 libavcodec libqt6widgets6 qt6-qpa-plugins qt6-wayland

  dpkg -x "$desktop_deb" "$root/desktop"
  desktop_files=(
    usr/bin/mendo
    usr/share/man/man1/mendo.1.gz
    usr/share/doc/mendora/copyright
    usr/share/doc/mendora/changelog.gz
    usr/share/applications/io.github.mendora.Mendora.desktop
    usr/share/metainfo/io.github.mendora.Mendora.metainfo.xml
    usr/share/icons/hicolor/32x32/apps/mendora.xpm
    usr/share/pixmaps/mendora.xpm
    usr/libexec/mendora/libmendora-avifile.so
  )
  for size in 48 64 128 256; do desktop_files+=("usr/share/icons/hicolor/${size}x$size/apps/mendora.png"); done
  check_files "$root/desktop" "${desktop_files[@]}"
  files=$((files + ${#desktop_files[@]}))
  # Both are installed side by side: no file may be in both (dpkg would refuse the second).
  both=$(comm -12 <(cd "$root/batch" && find . ! -type d | sort) <(cd "$root/desktop" && find . ! -type d | sort))
  [ -z "$both" ] || fail "files in both packages: $both"
  [ "$hardened" = ON ] && check_hardened "$root/desktop/usr/bin/mendo"
  # FFmpeg's libraries come with the AVI services' module at the first Open, not with the program.
  ! readelf -dW "$root/desktop/usr/bin/mendo" | grep -qE 'NEEDED.*lib(avcodec|avformat|swscale|avutil)' ||
    fail "mendo itself needs FFmpeg's libraries: $(readelf -dW "$root/desktop/usr/bin/mendo" | grep -E 'NEEDED.*lib(av|sw)')"
  readelf -dW "$root/desktop/usr/libexec/mendora/libmendora-avifile.so" | grep -q 'NEEDED.*libavcodec' ||
    fail "the AVI services' module does not name libavcodec"

  out=$("$root/desktop/usr/bin/mendo" --version) || fail "the installed mendo --version failed"
  [[ "$out" == *" $version"* ]] || fail "mendo --version printed '$out'"
  desktop-file-validate "$root/desktop/usr/share/applications/io.github.mendora.Mendora.desktop" ||
    fail "desktop-file-validate refuses the desktop entry"
  metainfo=$root/desktop/usr/share/metainfo/io.github.mendora.Mendora.metainfo.xml
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refuses the metainfo"
  # The whole installed tree: the entry the metainfo launches is there, with the same name.
  appstreamcli validate-tree --no-net "$root/desktop" || fail "appstreamcli refuses the installed tree"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"

  # Each icon is a PNG of its size, with a palette: the picture's own colours, no blends.
  for size in 48 64 128 256; do
    png=$root/desktop/usr/share/icons/hicolor/${size}x$size/apps/mendora.png
    header=$(od -An -tx1 -N26 "$png" | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the ${size}x$size icon is not a PNG"
    [ "$((16#${header:32:8})) $((16#${header:40:8}))" = "$size $size" ] ||
      fail "the ${size}x$size icon is $((16#${header:32:8}))x$((16#${header:40:8}))"
    [ "${header:48:4}" = 0803 ] || fail "the ${size}x$size icon is not 8-bit with a palette"
  done

  # What a software centre gets: the catalogue appstream-compose makes of the installed tree
  # holds the component, with an icon it found.
  catalog=$(mktemp -d)
  appstreamcli compose --no-color --origin=mendora --result-root="$catalog" --prefix=/usr "$root/desktop" >"$catalog.log" 2>&1 ||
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

lintian --fail-on error,warning "${debs[@]}" || fail "lintian reports errors or warnings"
echo "package_test: $(for deb in "${debs[@]}"; do basename "$deb"; done | tr '\n' ' ')hold all $files files and pass lintian;" \
  "mendo-batch depends on $(dependency_names "$batch_depends" | tr '\n' ' ')(installing it: $batch_closure, no Qt or GL)"
