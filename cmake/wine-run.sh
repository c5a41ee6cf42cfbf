#!/bin/sh
# Runs a Windows program under Wine in a prefix private to the build tree.
# Used as the cross build's test emulator: `wine-run.sh PROGRAM.exe ARGS...`.
# The prefix (32-bit, virtual desktop on) is made once, under a lock, so that
# parallel tests share it; the program's exit status is passed through.
set -eu
BUILD_DIR=${PELLUX_WINE_BUILD_DIR:-$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)}
export WINEPREFIX="${PELLUX_WINEPREFIX:-$BUILD_DIR/wine-prefix}"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download dialogs: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

make_prefix() {
  wineboot --init >/dev/null 2>&1 || true
  # A virtual desktop gives every window a title bar under a bare X server
  # and keeps closing windows cheap; set in the registry so that exit codes
  # are the program's own.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.pellux-ready"
}

mkdir -p "$(dirname -- "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9
[ -e "$WINEPREFIX/.pellux-ready" ] || make_prefix
# A Wine server ties the virtual desktop to the X display it met first; one
# left running for another display (an earlier test's Xvfb, gone now) would
# take no window. Tests with a display of their own run alone, so the server
# is only ever ended between programs.
if [ "$(cat "$WINEPREFIX/.pellux-display" 2>/dev/null)" != "${DISPLAY:-}" ]; then
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  printf '%s' "${DISPLAY:-}" >"$WINEPREFIX/.pellux-display"
fi
exec 9>&-

exec wine "$@"
