# shellcheck shell=bash
# Shared by the screenshot and capture scripts under tools/: the viewer in a throw-away profile on a
# virtual screen, its windows found and its file list clicked as a person would, map tiles from a
# local server, and the shot. Source it from bash; needs xvfb-run, xdotool, ImageMagick and, for
# tiles, python3.
#
# Before the screen:
#   session_card_args HELP ARGS  the command line [-o OUT.png] [CARD]
#   session_begin NAME           a fresh profile, removed on exit
#   session_viewer BUILD         the viewer to run
#   session_card BUILD           CARD, or the sample card (made when missing)
#   session_ini LINE...          the profile's info.ini
#   session_tiles STYLE          a local tile server; session_tiles_served counts its requests
#   on_screen WxH COMMAND...     COMMAND (a function of the script too) on a virtual screen
# On the screen:
#   viewer_start LOG ARGS...     viewer_wait_log TEXT TRIES    viewer_stop
#   viewer_window NAME           window_geometry WINDOW
#   list_sort_oldest_first WINDOW                              list_play_first_row WINDOW
#   shot OUT [WxH+X+Y]

SESSION_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Reads the command line `[-o OUT.png] [CARD]` into OUT and CARD, both made absolute (the caller's
# paths, before the script changes folder) and empty when not given; -h or a wrong option prints
# lines 2 to HELP of the script (its header) and ends it.
# shellcheck disable=SC2034
session_card_args() {
  local help=$1 opt OPTARG OPTIND=1
  shift
  OUT=
  while getopts "o:h" opt; do
    case $opt in
      o) OUT=$(realpath -m -- "$OPTARG") ;;
      *) sed -n "2,${help}p" "$0"; exit 2 ;;
    esac
  done
  shift $((OPTIND - 1))
  CARD=${1:+$(realpath -m -- "$1")}
}

# A fresh folder SESSION for a profile of the viewer's own (config, cache, a 0700 runtime folder),
# exported as the XDG folders together with the test audio driver and no web sandbox. The viewer
# makes its profile folder itself, as on a first start, unless session_ini writes one. NAME
# prefixes the messages. The folder, and the tile server, go when the script exits.
session_begin() {
  export SESSION_NAME=$1
  SESSION=$(mktemp -d)
  export SESSION
  SESSION_TILES_PID=
  trap session_end EXIT
  mkdir -p "$SESSION/cache" "$SESSION/run"
  chmod 700 "$SESSION/run"
  export XDG_CONFIG_HOME=$SESSION/config XDG_CACHE_HOME=$SESSION/cache XDG_RUNTIME_DIR=$SESSION/run
  export QTWEBENGINE_DISABLE_SANDBOX=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
}

session_end() {
  if [ -n "${SESSION_TILES_PID:-}" ]; then
    kill "$SESSION_TILES_PID" 2> /dev/null || true
    wait "$SESSION_TILES_PID" 2> /dev/null || true
  fi
  rm -rf "$SESSION"
}

# SESSION_VIEWER: BUILD's viewer as an absolute path; the script ends when it is not built.
session_viewer() {
  [ -x "$1/bin/ovrano-viewer" ] || { echo "$SESSION_NAME: $1/bin/ovrano-viewer not found (build first)" >&2; exit 1; }
  SESSION_VIEWER=$(realpath "$1/bin/ovrano-viewer")
  export SESSION_VIEWER
}

# When CARD is empty: BUILD/sample-card, made by ovrano-make-card when it has no card.json.
session_card() {
  [ -z "$CARD" ] || return 0
  CARD=$1/sample-card
  [ -f "$CARD/card.json" ] || "$1/bin/ovrano-make-card" "$CARD"
}

# The profile's info.ini, one LINE each, with the CR LF ends the viewer keeps.
session_ini() {
  mkdir -p "$XDG_CONFIG_HOME/Ovrano Viewer Z7"
  printf '%s\r\n' "$@" > "$XDG_CONFIG_HOME/Ovrano Viewer Z7/info.ini"
}

# A tile server on a free port of 127.0.0.1 drawing plain street tiles for any address (STYLE
# streets or scaled, see tile-server.py); SESSION_TILE_URL is its address for info.ini [Map] TileUrl.
# shellcheck disable=SC2034
session_tiles() {
  python3 "$SESSION_LIB/tile-server.py" --style "$1" > "$SESSION/tiles.port" 2> "$SESSION/tiles.log" &
  SESSION_TILES_PID=$!
  for _ in $(seq 50); do [ -s "$SESSION/tiles.port" ] && break; sleep 0.1; done
  [ -s "$SESSION/tiles.port" ] || { cat "$SESSION/tiles.log" >&2; echo "$SESSION_NAME: the tile server did not start" >&2; exit 1; }
  SESSION_TILE_URL="http://127.0.0.1:$(cat "$SESSION/tiles.port")/{z}/{x}/{y}.png"
}

session_tiles_served() {
  grep -c 'GET /' "$SESSION/tiles.log" || true
}

# Runs COMMAND ARGS on a virtual screen of SIZE (WxH, 24 bits) under xvfb-run; COMMAND may be a
# function of the script or of this file (they are handed over whole, exported variables too).
on_screen() {
  local size=$1
  shift
  xvfb-run -a -s "-screen 0 ${size}x24" bash -c "set -euo pipefail; $(declare -f); \"\$@\"" "$SESSION_NAME" "$@"
}

# Starts the viewer with ARGS, its output and trace (switched on) into LOG (VIEWER_LOG); it is
# ended when the shell that started it exits.
viewer_start() {
  VIEWER_LOG=$1
  shift
  OVRANO_TRACE=1 "$SESSION_VIEWER" "$@" > "$VIEWER_LOG" 2>&1 &
  VIEWER_PID=$!
  trap 'viewer_stop 2> /dev/null || true' EXIT
}

# Waits up to TRIES tenths of a second for TEXT in the viewer's log; fails when it never comes.
viewer_wait_log() {
  for _ in $(seq "$2"); do
    grep -q -- "$1" "$VIEWER_LOG" && return 0
    sleep 0.1
  done
  grep -q -- "$1" "$VIEWER_LOG"
}

# Ends the viewer (TERM) and returns how it ended.
viewer_stop() {
  [ -n "${VIEWER_PID:-}" ] || return 0
  local pid=$VIEWER_PID
  VIEWER_PID=
  kill -TERM "$pid" 2> /dev/null || true
  wait "$pid"
}

# Prints the visible window titled exactly NAME once it shows, waiting up to 30 s; fails, with the
# viewer's log, when the viewer ends first.
viewer_window() {
  local win
  for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -1) && [ -n "$win" ] && { echo "$win"; return 0; }
    if [ -n "${VIEWER_PID:-}" ] && ! kill -0 "$VIEWER_PID" 2> /dev/null; then
      cat "$VIEWER_LOG" >&2
      echo "$SESSION_NAME: the viewer ended" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "$SESSION_NAME: no window \"$1\"" >&2
  return 1
}

# Sets X, Y, WIDTH and HEIGHT to WINDOW's place on the screen.
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
}

# The file list of main window WINDOW hangs on its right edge (default theme): a click on its date
# header lists the oldest first (the current row stays in view); a double click on the first row
# shown plays it. (The geometry is kept local: callers keep their own X, Y, WIDTH, HEIGHT.)
# shellcheck disable=SC2034
list_sort_oldest_first() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  window_geometry "$1"
  xdotool mousemove $((X + WIDTH - 183)) $((Y + 388)) click 1
}

# shellcheck disable=SC2034
list_play_first_row() {
  local WINDOW X Y WIDTH HEIGHT SCREEN
  window_geometry "$1"
  xdotool mousemove $((X + WIDTH - 183)) $((Y + 408)) click --repeat 2 --delay 80 1
}

# The screen into OUT; with GEOMETRY (WxH+X+Y) only that part of it.
shot() {
  if [ -n "${2:-}" ]; then
    import -window root -crop "$2" +repage "$1"
  else
    import -window root "$1"
  fi
}
