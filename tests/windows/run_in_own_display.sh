#!/bin/sh
# Runs a Windows program that opens windows: under Wine (through the build's
# wine-run), in a Wine prefix of its own and inside an Xvfb of its own. A Wine
# server ties its desktop to the display it started on, so one left from an
# earlier run is ended before and after.
#   run_in_own_display.sh PREFIX WINE-RUN PROGRAM.exe ARGS...
set -eu
prefix=$1
shift
export PELLUX_WINEPREFIX="$prefix"
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
status=0
xvfb-run -a "$@" || status=$?
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
exit $status
