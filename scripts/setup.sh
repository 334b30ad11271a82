#!/usr/bin/env bash
# Installs the Debian packages Magrove builds, tests and demonstrates with.
# Does nothing when all of them are present; works as root or through sudo.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  qt6-base-dev
  libcurl4-openssl-dev libboost-regex1.81-dev libpsl-dev libsqlite3-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  libcpp-httplib-dev libssl-dev openssl
  xdg-utils
  xvfb xauth fonts-noto-cjk
  # fuzzing: clang's libFuzzer and sanitizer runtimes
  clang libclang-rt-14-dev
  # the Windows build, cross-compiled and tested under Wine
  g++-mingw-w64-x86-64-posix wine wine64
  # Wine's own fonts (caption buttons, dialog glyphs) for the window under Xvfb
  fonts-wine
  # the Linux package and its checks
  dpkg-dev file desktop-file-utils appstream
  # the icon's PNG sizes, rendered from its SVG at build time
  librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
else
  as_root=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
