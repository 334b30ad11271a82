#!/usr/bin/env bash
# Runs a Windows test program that shows windows: under Wine, in a Wine prefix of its own,
# on a virtual X server of its own, one run at a time per prefix.
#   wine-window.sh PREFIX PROGRAM.exe [ARGS...]
# The prefix is prepared once by wine-window-prefix.sh. Wine's desktop process stays bound
# to the X server it first met, so the prefix's wineserver is ended before that X server goes.
set -euo pipefail
prefix=$(realpath -m "$1")
shift
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

mkdir -p "$prefix"
exec 9>"$prefix/.window-run.lock"
flock 9
"$wineserver" -k 2>/dev/null || true

# A display of our own: the lowest free number from 90 on.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap '"$wineserver" -k 2>/dev/null || true; kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done
export DISPLAY=":$display"

"$(dirname "$0")/wine-window-prefix.sh" "$prefix"

status=0
"$wine" "$@" || status=$?
exit $status
