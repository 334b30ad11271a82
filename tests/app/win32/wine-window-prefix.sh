#!/usr/bin/env bash
# Prepares a Wine prefix for showing the program's window on a virtual X server, once:
# no window manager (Managed=N: closing a window takes milliseconds, not 2 s) and Noto Sans
# CJK behind the Chinese faces the program asks for and behind Tahoma, the face of Wine's
# dialogs and menus (without them Chinese shows as boxes), and Wine's caption-button font.
#   wine-window-prefix.sh PREFIX      (with DISPLAY set to the X server the tests use)
set -euo pipefail
prefix=$(realpath -m "$1")
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
wine=$(command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
mkdir -p "$prefix"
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
  # The caption buttons' glyphs (Debian's fonts-wine); Wine finds it in the prefix's fonts.
  [[ -f /usr/share/wine/fonts/marlett.ttf ]] && cp /usr/share/wine/fonts/marlett.ttf "$prefix/drive_c/windows/Fonts/"
  rm -f "$reg"
  "$wineserver" -w
  touch "$prefix/.window-setup-done"
fi

