#!/usr/bin/env bash
# A screenshot of the main window playing a GPS clip with its map window open, on a 1920 x 1080
# screen, without the internet: a small tile server on 127.0.0.1 draws plain street tiles for any
# address, info.ini [Map] TileUrl points the map at it, and the connection test is forced on.
#
#   tools/gps-screenshot.sh [--build build] [--clip FILE] [--wait SECONDS] [--maximised] OUT.png
#
# The clip (default: the sample card's NOML0001, two channels and a stored track) is put alone in a
# card folder, its row is double-clicked, and the shot is taken once the map window has drawn.
set -euo pipefail
build=build clip="" wait=6 out="" maximised=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    --wait) wait=$2; shift 2 ;;
    --maximised) maximised=1; shift ;;
    *) out=$1; shift ;;
  esac
done
[ -n "$out" ] || { echo "usage: $0 [--build DIR] [--clip FILE] [--wait SECONDS] OUT.png" >&2; exit 2; }
clip=${clip:-$build/sample-card/NOML/NOML0001_20240501_101500_f.mp4}
[ -f "$clip" ] || { echo "gps-screenshot: no clip $clip (scripts/run makes the sample card)" >&2; exit 1; }
# shellcheck source=lib/viewer-session.sh
. "$(dirname "$0")/lib/viewer-session.sh"
session_begin gps-screenshot
session_viewer "$build"
mkdir -p "$SESSION/card/NOML"
cp "$clip" "$SESSION/card/NOML/$(basename "$clip")"  # a link on a card is not followed
session_tiles streets
session_ini '[Theme]' 'Path=themes/default/' '[Map]' "TileUrl=$SESSION_TILE_URL" 'TileAttribution=Test tiles on 127.0.0.1'
export OVRANO_ONLINE=1

shoot() {  # WAIT OUT
  viewer_start "$SESSION/trace.log" "$SESSION/card"
  viewer_wait_log "First paint with" 100 || true
  local win
  win=$(viewer_window "Ovrano Viewer Z7")
  list_play_first_row "$win"  # the clip's row, the only one
  viewer_wait_log "Create CMapDlg" 100 || { echo "gps-screenshot: no map window" >&2; exit 1; }
  if [ "$3" = 1 ]; then  # F11, as a user presses it
    xdotool windowfocus --sync "$win" key F11
  fi
  sleep "$1"
  shot "$2"
  viewer_stop || true
}
on_screen 1920x1080 shoot "$wait" "$(realpath -m "$out")" "$maximised"
echo "$out"
