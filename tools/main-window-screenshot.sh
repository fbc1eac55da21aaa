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
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/run" && chmod 700 "$home/run"
inner=$(mktemp)
cat > "$inner" <<'INNER'
set -euo pipefail
"$VIEWER" "$CARD" 2>"$HOME_DIR/trace.log" &
pid=$!
for _ in $(seq 1 100); do grep -q "First paint with" "$HOME_DIR/trace.log" && break; sleep 0.1; done
wid=$(xdotool search --sync --name "^Ovrano Viewer Z7$" | head -1)
if [ "$PLAY" = 1 ]; then
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + WIDTH - 150)) $((Y + 412)) click --repeat 2 --delay 80 1
  for _ in $(seq 1 100); do grep -q "m_fPlayTime=" "$HOME_DIR/trace.log" && break; sleep 0.1; done
  sleep 3
fi
sleep 0.5
import -window root "$OUT"
kill -TERM $pid
wait $pid
INNER
VIEWER=$(realpath "$build/bin/ovrano-viewer") CARD=$(realpath "$card") HOME_DIR="$home" PLAY=$play OUT=$(realpath -m "$out") \
  XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" OVRANO_TRACE=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$inner"
rm -f "$inner"
echo "$out"
