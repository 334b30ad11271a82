#!/usr/bin/env bash
# Renders the real Windows program's window under Wine on a virtual X server (Xvfb, with
# Wine's prefix pointing the Chinese faces at Noto CJK) and saves docs/screenshot-windows.png.
# The program runs from a temporary folder holding an accepted first-run marker, so the
# window is shown without the notice in front of it. Wine draws the frame itself (there is
# no window manager); the picture is cropped to the window.
# Usage: scripts/screenshot-windows.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows}
out=${2:-docs/screenshot-windows.png}
program=$build/src/app/win32/magrove.exe
if [[ ! -f $program ]]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target magrove
  program=build/windows/src/app/win32/magrove.exe
fi

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "${xvfb_pid:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$program" "$work/magrove.exe"
printf 'Yes' >"$work/cls.cls"

# A tiny grabber: saves the screen of $DISPLAY cropped to what is not the black root window.
cat >"$work/grab.cpp" <<'CPP'
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  QRect box;
  for (int y = 0; y < screen.height(); ++y)
    for (int x = 0; x < screen.width(); ++x)
      if ((screen.pixel(x, y) & 0xFFFFFF) != 0)
        box |= QRect(x, y, 1, 1);
  return !box.isEmpty() && screen.copy(box).save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
CPP
g++ -std=c++17 -fPIC -o "$work/grab" "$work/grab.cpp" $(pkg-config --cflags --libs Qt6Widgets)

display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done
export DISPLAY=":$display"
tests/app/win32/wine-window-prefix.sh "$WINEPREFIX"

wine "$work/magrove.exe" &
sleep 6
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=xcb "$work/grab" "$out"
echo "saved $out" >&2
