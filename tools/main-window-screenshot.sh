#!/usr/bin/env bash
# A screenshot of the main window on a card folder, as a person would see it on a 1920 x 1080 screen.
#   tools/main-window-screenshot.sh [--build build] [--card FOLDER] [--play] OUT.png
# --play double-clicks the first row and waits for the pictures to move before the shot.
set -euo pipefail
build=build card="" play=0 out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --card) card=$2; shift 2 ;;
    --play) play=1; shift ;;
    *) out=$1; shift ;;
  esac
done
[ -n "$out" ] || { echo "usage: $0 [--build DIR] [--card FOLDER] [--play] OUT.png" >&2; exit 2; }
card=${card:-$build/sample-card}
[ -d "$card" ] || "$build/bin/ovrano-make-card" "$card"
# shellcheck source=lib/viewer-session.sh
. "$(dirname "$0")/lib/viewer-session.sh"
session_begin main-window-screenshot
session_viewer "$build"

shoot() {  # CARD PLAY OUT
  viewer_start "$SESSION/trace.log" "$1"
  viewer_wait_log "First paint with" 100 || true
  local win
  win=$(viewer_window "Ovrano Viewer Z7")
  if [ "$2" = 1 ]; then
    list_play_first_row "$win"
    viewer_wait_log "m_fPlayTime=" 100 || true
    sleep 3
  fi
  sleep 0.5
  shot "$3"
  viewer_stop
}
on_screen 1920x1080 shoot "$(realpath "$card")" "$play" "$(realpath -m "$out")"
echo "$out"
