#!/usr/bin/env bash
# docs/screenshot.png: the main window playing a front and rear clip of the sample card, as a person
# sees it on a 1920 x 1080 screen, made again whenever the window changes.
#
#   tools/readme-screenshot.sh [-o OUT.png] [CARD]
#
# CARD defaults to the sample card (BUILD/sample-card, made when missing). The clip is chosen as a
# user would: one click on the date header lists the oldest first (the list keeps the newest, current
# row in view), then a double click on the first row shown plays it; on the sample card that is an
# event clip with front and rear camera. Needs a built tree (OVRANO_BUILD_DIR, default build),
# xvfb-run, xdotool, ImageMagick.
set -euo pipefail

# shellcheck source=lib/viewer-session.sh
. "$(dirname "$0")/lib/viewer-session.sh"
session_card_args 11 "$@"
# Paths given are the caller's; the rest is the repository's.
cd "$(dirname "$0")/.."
OUT=${OUT:-docs/screenshot.png}
BUILD_DIR=${OVRANO_BUILD_DIR:-build}
session_begin readme-screenshot
session_viewer "$BUILD_DIR"
session_card "$BUILD_DIR"
[ -d "$CARD" ] || { echo "readme-screenshot: no folder $CARD" >&2; exit 1; }
mkdir -p "$(dirname "$OUT")"
# The bundled theme, no map window over the main one.
session_ini '[Theme]' 'Path=themes/default/' '[Environment]' 'GpsPopup=0'
export OVRANO_ONLINE=0

shoot() {  # CARD OUT
  local out=$2 win X Y WIDTH HEIGHT
  viewer_start "$SESSION/viewer.log" -- "$1"
  win=$(viewer_window "Ovrano Viewer Z7")
  window_geometry "$win"
  grab() { shot "$1" "$((WIDTH - 250))x$((HEIGHT - 200))+$((X + 10))+$((Y + 40))"; }
  same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]; }
  sleep 1
  list_sort_oldest_first "$win"
  sleep 1
  grab "$SESSION/before.ppm"
  list_play_first_row "$win"
  # Playing: the picture differs from the one before, and keeps changing.
  local playing=0 deadline=$((SECONDS + 30))
  while [ $SECONDS -lt $deadline ]; do
    sleep 0.2
    grab "$SESSION/a.ppm"
    same "$SESSION/a.ppm" "$SESSION/before.ppm" && continue
    sleep 0.3
    grab "$SESSION/b.ppm"
    same "$SESSION/a.ppm" "$SESSION/b.ppm" || { playing=1; break; }
  done
  if [ $playing -eq 0 ]; then
    shot "${out%.png}.failed.png"
    echo "readme-screenshot: the clip does not play within 30 s; the screen is in ${out%.png}.failed.png" >&2
    exit 1
  fi
  xdotool mousemove $((X + WIDTH / 3)) $((Y + HEIGHT / 3))  # no hover highlight in the picture
  sleep 3
  shot "$out" "${WIDTH}x${HEIGHT}+${X}+${Y}"
}
on_screen 1920x1080 shoot "$(realpath "$CARD")" "$(realpath -m "$OUT")"
echo "readme-screenshot: wrote $OUT"
