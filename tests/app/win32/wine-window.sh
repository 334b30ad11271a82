#!/usr/bin/env bash
# Runs a Windows test program that shows windows: under Wine, in a Wine prefix of its own,
# on a virtual X server of its own, one run at a time per prefix.
#   wine-window.sh PREFIX PROGRAM.exe [ARGS...]
# The prefix gets, once, what the window needs under Xvfb: no window manager
# (Managed=N: closing a window takes milliseconds, not 2 s) and Noto Sans CJK behind the
# Chinese faces the program asks for and behind Tahoma, the face of Wine's dialogs and menus
# (without them Chinese shows as boxes). Wine's desktop process stays bound to the X server
# it first met, so the prefix's wineserver is ended before that X server goes.
set -euo pipefail
prefix=$1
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

if [[ ! -f $prefix/.window-setup-done ]]; then
  [[ -f $prefix/system.reg ]] || "$wine" wineboot --init >/dev/null 2>&1
  reg=$(mktemp --suffix=.reg)
  {
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n\n'
    # REG_MULTI_SZ "NotoSansCJK-Regular.ttc,Noto Sans CJK SC" in UTF-16LE, two NULs after.
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\n"Tahoma"=hex(7):'
    printf 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' | iconv -f ascii -t utf-16le | od -An -tx1 -v |
      tr -s ' \n' ',' | sed 's/^,//'
    printf '00,00,00,00\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\n'
    for face in SimSun NSimSun "Microsoft YaHei" "Microsoft YaHei UI" "MS Song"; do
      printf '"%s"="Noto Sans CJK SC"\n' "$face"
    done
  } >"$reg"
  "$wine" regedit "$reg" >/dev/null 2>&1
  rm -f "$reg"
  "$wineserver" -w
  touch "$prefix/.window-setup-done"
fi

status=0
"$wine" "$@" || status=$?
exit $status
