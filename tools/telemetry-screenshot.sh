#!/usr/bin/env bash
# A screenshot of the main window playing the sample card's first GPS clip (front and rear, its own
# track) with the speed and G-force graph in the panel, and the map window beside it showing the
# clip's track over the whole trip's lighter line. No internet: a small tile server on 127.0.0.1
# draws street tiles for any address, and the map is zoomed out one step to show more of the trip.
#
#   tools/telemetry-screenshot.sh [-o OUT.png] [CARD]
#
# CARD defaults to the sample card (BUILD/sample-card, made when missing); its NOML folder is opened,
# the list sorted oldest first and the first row played. Needs a built tree (OVRANO_BUILD_DIR,
# default build), python3, xvfb-run, xdotool, ImageMagick.
set -euo pipefail

# shellcheck source=lib/viewer-session.sh
. "$(dirname "$0")/lib/viewer-session.sh"
session_card_args 11 "$@"
cd "$(dirname "$0")/.."
OUT=${OUT:-telemetry-screenshot.png}
BUILD_DIR=${OVRANO_BUILD_DIR:-build}
session_begin telemetry-screenshot
session_viewer "$BUILD_DIR"
session_card "$BUILD_DIR"
[ -d "$CARD/NOML" ] || { echo "telemetry-screenshot: no folder $CARD/NOML" >&2; exit 1; }

# Streets about 180 m apart at the zoom levels the shot uses.
session_tiles scaled
session_ini '[Theme]' 'Path=themes/default/' '[Map]' "TileUrl=$SESSION_TILE_URL" 'TileAttribution=Test tiles on 127.0.0.1'
export OVRANO_ONLINE=1

shoot() {  # FOLDER OUT
  local out=$2 win map X Y WIDTH HEIGHT
  viewer_start "$SESSION/viewer.log" -- "$1"
  win=$(viewer_window "Ovrano Viewer Z7")
  window_geometry "$win"
  local MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
  sleep 1
  list_sort_oldest_first "$win"
  sleep 1
  list_play_first_row "$win"
  # The map window comes with the clip's first fix, the trip with the loader.
  map=$(viewer_window "Ovrano Viewer GPS") || { shot "${out%.png}.failed.png"; exit 1; }
  viewer_wait_log "trip of" 150 || echo "telemetry-screenshot: no trip was read" >&2
  # Beside the main window rather than over the panel, then a step out to see more of the trip.
  xdotool windowmove "$map" $((MX + MW + 8)) "$MY"
  sleep 1
  window_geometry "$map"
  # The map's zoom-out control: the browser sits at (2, 36) in the window, the control 10 px in.
  xdotool mousemove $((X + 27)) $((Y + 92)) click 1
  xdotool mousemove $((MX + MW / 3)) $((MY + MH / 3))
  # Some of the clip's own track on the map and in the graph.
  sleep 30
  local right=$((X + WIDTH)) bottom=$(( (Y + HEIGHT) > (MY + MH) ? (Y + HEIGHT) : (MY + MH) ))
  shot "$out" "$((right - MX))x$((bottom - MY))+${MX}+${MY}"
  [ -z "${TELEMETRY_SHOT_LOG:-}" ] || cp "$SESSION/viewer.log" "$TELEMETRY_SHOT_LOG"
}
on_screen 2560x1440 shoot "$(realpath "$CARD/NOML")" "$(realpath -m "$OUT")"
echo "telemetry-screenshot: $(session_tiles_served) tile requests served; wrote $OUT" >&2
