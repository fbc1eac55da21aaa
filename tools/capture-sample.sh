#!/bin/bash
# Run under an X server (xvfb-run -a -s "-screen 0 1920x1080x24" tools/capture-sample.sh [BUILD] [OUT.jpg]).
# Plays the sample card's front/rear clip (BUILD/sample-card, made by scripts/run or ovrano-make-card)
# in the main window with a fresh profile, waits for the map window, presses Print Screen and saves
# the proposed "Capture" with Return (PCSW in a throw-away Pictures folder), then copies it to OUT.jpg
# (default /tmp/capture.jpg): front on top, rear below, the map at the bottom.
set -e
BUILD=${1:-build}
export HOME=$(mktemp -d) ; export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export SDL_AUDIODRIVER=dummy QTWEBENGINE_DISABLE_SANDBOX=1 OVRANO_TRACE=1
"$BUILD/bin/ovrano-viewer" "$BUILD/sample-card/NOML/NOML0001_20240501_101500_f.mp4" 2>"$HOME/trace.txt" &
pid=$!
for i in $(seq 60); do xdotool search --name "^Ovrano Viewer Z7$" >/dev/null 2>&1 && break; sleep 0.5; done
w=$(xdotool search --name "^Ovrano Viewer Z7$" | head -1)
xdotool windowactivate --sync "$w" 2>/dev/null || true
sleep 1; xdotool key --window "$w" space
for i in $(seq 60); do grep -q "Create CMapDlg" "$HOME/trace.txt" && break; sleep 0.5; done
sleep 6   # the map page loads and follows the track
xdotool key --window "$w" Print
for i in $(seq 40); do xdotool search --name "Save JPEG File" >/dev/null 2>&1 && break; sleep 0.5; done
sleep 1; xdotool key Return
for i in $(seq 20); do [ -f "$HOME/Pictures/PCSW/Capture.jpg" ] && break; sleep 0.5; done
cp "$HOME/Pictures/PCSW/Capture.jpg" "${2:-/tmp/capture.jpg}"
kill $pid; wait $pid 2>/dev/null || true
identify "${2:-/tmp/capture.jpg}"
