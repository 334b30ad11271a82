#!/usr/bin/env bash
# Builds the Debian package from a build of its own (build/package, Release) and checks it:
# the files it holds, its version, and that its Depends names the package of every shared
# library the program and its download-engine library link.
# Usage: scripts/test-package.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=${1:-build/package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAGROVE_WERROR=ON \
  -DMAGROVE_BUILD_TESTS=OFF -DMAGROVE_BUILD_BENCH=OFF >/dev/null
rm -f "$build"/magrove_*.deb
cmake --build "$build" -j "$(nproc)" --target package

version=$(sed -n 's/^project(Magrove VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
deb="$build/magrove_${version}_amd64.deb"
fail() { echo "test-package: $*" >&2; exit 1; }
[[ -f "$deb" ]] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == magrove ]] || fail "package name $(field Package)"
[[ $(field Version) == "$version" ]] || fail "version $(field Version), project $version"
[[ $(field Architecture) == amd64 ]] || fail "architecture $(field Architecture)"

id=io.github.magrove.Magrove
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 ($7 == "->" ? " -> " $8 : "") }')
for expected in \
  ./usr/lib/magrove/magrove ./usr/lib/magrove/xldl.dll \
  "./usr/bin/magrove -> ../lib/magrove/magrove" \
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
  ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/48x48/apps/$id.png \
  ./usr/share/icons/hicolor/256x256/apps/$id.png; do
  grep -qxF -- "$expected" <<<"$contents" || fail "missing $expected"
done

# Unpack and check the installed files as the package holds them.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --no-color "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the metadata's release is not $version"

# Every shared library linked directly: the package that ships it must be in Depends.
depends=$(field Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for binary in "$root/usr/lib/magrove/magrove" "$root/usr/lib/magrove/xldl.dll"; do
  for needed in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$binary" | awk -v lib="$needed" '$1 == lib { print $3 }')
    [[ -n "$path" ]] || fail "$needed of $binary not found"
    owner=$(dpkg -S "$(realpath "$path")" 2>/dev/null || dpkg -S "$path") || fail "no package ships $path"
    owner=${owner%%:*}
    grep -qxF "$owner" <<<"$depended" || fail "$needed ($owner) is not in Depends: $depends"
  done
done
echo "test-package: $deb holds what it should; Depends: $depends" >&2
