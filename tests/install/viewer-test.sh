#!/usr/bin/env bash
# viewer-test.sh STAGE PREFIX CARD: the installed viewer, started from another working folder, prints
# its version without a display, finds its own data folder and its map engine module, shows its main
# window on CARD under the display, and exits cleanly when the window is closed, leaving no process
# behind.
set -euo pipefail
stage=$1 prefix=$2 card=$3
here=$(cd "$(dirname "$0")" && pwd)
viewer=$stage$prefix/bin/ovrano-viewer
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL -- "-$pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
# A profile, cache and instance socket of its own: never the user's, never another viewer's.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1 SDL_AUDIODRIVER=dummy

# --version and --help need no display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$viewer" --version 2>&1) && rc=0 || rc=$?
[ $rc -eq 0 ] && [ "$out" = "ovrano-viewer 1.0.0.12" ] || fail "--version: status $rc, '$out'"
env -u DISPLAY -u WAYLAND_DISPLAY "$viewer" --help > help.txt 2>&1 && rc=0 || rc=$?
[ $rc -eq 0 ] && grep -q '^usage: ovrano-viewer' help.txt || fail "--help: status $rc, $(head -3 help.txt)"

if [ -z "${DISPLAY:-}" ]; then
  fail "no display for the window part (run under xvfb-run)"
  exit 1
fi

# The installed tree's own data: the gallery draws every themed control from it (a picture it cannot
# open is traced).
OVRANO_TRACE=1 timeout 60 "$viewer" --theme-gallery --quit-after 1500 > gallery.out 2> gallery.err && rc=0 || rc=$?
[ $rc -eq 0 ] || fail "theme gallery: status $rc: $(tail -3 gallery.err)"
if grep -E 'file open err|cannot decode' gallery.err > /dev/null; then
  fail "installed theme not found: $(grep -m3 -E 'file open err|cannot decode' gallery.err)"
fi

# The map's browser engine is a module the viewer loads at run time: the installed one, from the
# installed tree's private folder.
clip=$card/NOML/NOML0001_20240501_101500_f.mp4
OVRANO_TRACE=1 OVRANO_ONLINE=0 timeout 120 "$viewer" --map-demo "$clip" --screenshot "$work/map.png" --after 2 \
  > map.out 2> map.err && rc=0 || rc=$?
[ $rc -eq 0 ] && [ -s "$work/map.png" ] || fail "map demo: status $rc: $(grep -v '^$' map.err | tail -3)"
engine=$(sed -n 's/.*Map browser engine from \(.*\.so\)$/\1/p' map.err | head -1)
case "$(realpath -m "${engine:-none}")" in
  "$stage$prefix"/lib*/ovrano-viewer/*) ;;
  *) fail "map engine not loaded from the installed tree: $(grep -m2 -i 'browser engine' map.err)" ;;
esac

# The main window on the card. Its own process group, so that anything it leaves behind is found.
rm -rf "$XDG_CONFIG_HOME"/*
setsid "$viewer" "$card" > viewer.out 2> viewer.err &
pid=$!
win=
for _ in $(seq 1 600); do
  kill -0 "$pid" 2> /dev/null || break
  for w in $(xdotool search --onlyvisible --name '^Ovrano Viewer Z7$' 2> /dev/null); do
    [ "$(xdotool getwindowpid "$w" 2> /dev/null)" = "$pid" ] && win=$w && break
  done
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  if kill -0 "$pid" 2> /dev/null; then fail "no window titled 'Ovrano Viewer Z7' after 60 s"
  else wait "$pid" && rc=0 || rc=$?; fail "the viewer ended (status $rc) without a window: $(tail -5 viewer.err)"; fi
  exit 1
fi
# Desktops tie the window to the installed desktop entry through its WM_CLASS.
wmclass=$(sed -n 's/^StartupWMClass=//p' "$stage$prefix/share/applications/ovrano-viewer.desktop")
xprop -id "$win" WM_CLASS | grep -qF "\"$wmclass\"" || fail "WM_CLASS $(xprop -id "$win" WM_CLASS) does not name '$wmclass'"

# Closed as a window manager's close button closes it.
python3 "$here/wm-close.py" "$win" || fail "could not send the close request"
for _ in $(seq 1 300); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2> /dev/null; then
  fail "still running 30 s after the close request"
else
  wait "$pid" && rc=0 || rc=$?
  [ $rc -eq 0 ] || fail "exit status $rc after the close request: $(tail -5 viewer.err)"
  sleep 0.5
  left=$(pgrep -g "$pid" -a || true)
  [ -z "$left" ] || fail "processes left behind: $left"
  pid=
fi
ini="$XDG_CONFIG_HOME/Ovrano Viewer Z7/info.ini"
grep -q '^Path=themes/default/' "$ini" 2> /dev/null || fail "no profile naming the bundled theme in $ini"

[ $fails -eq 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "installed viewer: version, data folder, window and clean exit all right"
