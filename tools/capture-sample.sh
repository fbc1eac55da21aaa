#!/bin/bash
# Run under an X server (xvfb-run -a -s "-screen 0 1920x1080x24" tools/capture-sample.sh [BUILD] [OUT.jpg]).
# Plays the sample card's front/rear clip (BUILD/sample-card, made by scripts/run or ovrano-make-card)
# in the main window with a fresh profile, waits for the map window, presses Print Screen and saves
# the proposed "Capture" with Return (PCSW in a throw-away Pictures folder), then copies it to OUT.jpg
# (default /tmp/capture.jpg): front on top, rear below, the map at the bottom.
set -e
BUILD=${1:-build}
OUT=${2:-/tmp/capture.jpg}
# shellcheck source=lib/viewer-session.sh
. "$(dirname "$0")/lib/viewer-session.sh"
session_begin capture-sample
session_viewer "$BUILD"
export HOME=$SESSION  # the Pictures folder
viewer_start "$SESSION/trace.txt" "$BUILD/sample-card/NOML/NOML0001_20240501_101500_f.mp4"
w=$(viewer_window "Ovrano Viewer Z7")
xdotool windowactivate --sync "$w" 2>/dev/null || true
sleep 1; xdotool key --window "$w" space
viewer_wait_log "Create CMapDlg" 300 || true
sleep 6   # the map page loads and follows the track
xdotool key --window "$w" Print
viewer_window "Save JPEG File" > /dev/null || true
sleep 1; xdotool key Return
for _ in $(seq 20); do [ -f "$HOME/Pictures/PCSW/Capture.jpg" ] && break; sleep 0.5; done
cp "$HOME/Pictures/PCSW/Capture.jpg" "$OUT"
viewer_stop || true
identify "$OUT"
