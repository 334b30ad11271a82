#!/usr/bin/env bash
# Renders the real Magrove window on a virtual X server (Xvfb) and saves
# docs/screenshot.png. The program runs from a temporary folder holding an accepted
# first-run marker, so the window is shown without the notice in front of it.
# Usage: scripts/screenshot.sh [build-dir] [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
out=${2:-docs/screenshot.png}
if [[ ! -x $build/src/app/qt/magrove ]]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target magrove
  build=build/dev
fi

work=$(mktemp -d)
trap 'kill ${app_pid:-} ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/src/app/qt/magrove" "$work/magrove"
printf 'Yes' >"$work/cls.cls"

# A tiny grabber: saves the whole screen of $DISPLAY, cropped to the window's frame area.
cat >"$work/grab.cpp" <<'CPP'
#include <QApplication>
#include <QPixmap>
#include <QScreen>
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QRect area(argv[2] ? QString::fromLatin1(argv[2]).section(QLatin1Char(','), 0, 0).toInt() : 0,
                   QString::fromLatin1(argv[2]).section(QLatin1Char(','), 1, 1).toInt(),
                   QString::fromLatin1(argv[2]).section(QLatin1Char(','), 2, 2).toInt(),
                   QString::fromLatin1(argv[2]).section(QLatin1Char(','), 3, 3).toInt());
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
CPP
g++ -std=c++17 -fPIC -o "$work/grab" "$work/grab.cpp" $(pkg-config --cflags --libs Qt6Widgets)

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done

# No window manager: the window shows without a frame, centred as the program places it.
DISPLAY=$display QT_QPA_PLATFORM=xcb "$work/magrove" &
app_pid=$!
sleep 3
# Without a window manager the window has no frame, so the program centres the client
# area (792 x 552) itself.
x=$(((1024 - 792) / 2)); y=$(((768 - 552) / 2))
mkdir -p "$(dirname "$out")"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$work/grab" "$out" "$x,$y,792,552"
echo "saved $out" >&2
