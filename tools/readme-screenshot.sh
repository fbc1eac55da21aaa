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

OUT=
while getopts "o:h" opt; do
  case $opt in
    o) OUT=$(realpath -m -- "$OPTARG") ;;
    *) sed -n '2,11p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
CARD=${1:+$(realpath -m -- "$1")}
# Paths given are the caller's; the rest is the repository's.
cd "$(dirname "$0")/.."
OUT=${OUT:-docs/screenshot.png}
BUILD_DIR=${OVRANO_BUILD_DIR:-build}
CARD=${CARD:-$BUILD_DIR/sample-card}
VIEWER=$BUILD_DIR/bin/ovrano-viewer
[ -x "$VIEWER" ] || { echo "readme-screenshot: $VIEWER not found (build first)" >&2; exit 1; }
if [ -z "${1:-}" ] && [ ! -f "$CARD/card.json" ]; then
  "$BUILD_DIR/bin/ovrano-make-card" "$CARD"
fi
[ -d "$CARD" ] || { echo "readme-screenshot: no folder $CARD" >&2; exit 1; }
mkdir -p "$(dirname "$OUT")"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A profile of its own: the bundled theme, no map window over the main one.
mkdir -p "$WORK/config/Ovrano Viewer Z7" "$WORK/cache" "$WORK/run"
chmod 700 "$WORK/run"
printf '[Theme]\nPath=themes/default/\n[Environment]\nGpsPopup=0\n' > "$WORK/config/Ovrano Viewer Z7/info.ini"

cat > "$WORK/shoot.sh" <<'SHOT'
set -euo pipefail
viewer=$1 card=$2 out=$3 work=$4
"$viewer" -- "$card" > "$work/viewer.log" 2>&1 &
pid=$!
trap 'kill $pid 2> /dev/null || true; wait $pid 2> /dev/null || true' EXIT
win=
for _ in $(seq 1 300); do
  win=$(xdotool search --onlyvisible --name '^Ovrano Viewer Z7$' 2> /dev/null | head -1) && [ -n "$win" ] && break
  kill -0 $pid 2> /dev/null || { cat "$work/viewer.log" >&2; echo "readme-screenshot: the viewer ended" >&2; exit 1; }
  sleep 0.1
done
[ -n "$win" ] || { echo "readme-screenshot: no main window" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
# The file list hangs on the window's right edge (default theme): its date header, the first row below.
listx=$((X + WIDTH - 183))
grab() { import -window root -crop "$((WIDTH - 250))x$((HEIGHT - 200))+$((X + 10))+$((Y + 40))" +repage "$1"; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 || true)" = "0" ]; }
sleep 1
xdotool mousemove "$listx" $((Y + 388)) click 1
sleep 1
grab "$work/before.ppm"
xdotool mousemove "$listx" $((Y + 408)) click --repeat 2 --delay 80 1
# Playing: the picture differs from the one before, and keeps changing.
playing=0
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
  sleep 0.2
  grab "$work/a.ppm"
  same "$work/a.ppm" "$work/before.ppm" && continue
  sleep 0.3
  grab "$work/b.ppm"
  same "$work/a.ppm" "$work/b.ppm" || { playing=1; break; }
done
if [ $playing -eq 0 ]; then
  import -window root "${out%.png}.failed.png"
  echo "readme-screenshot: the clip does not play within 30 s; the screen is in ${out%.png}.failed.png" >&2
  exit 1
fi
xdotool mousemove $((X + WIDTH / 3)) $((Y + HEIGHT / 3))  # no hover highlight in the picture
sleep 3
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
SHOT

XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache XDG_RUNTIME_DIR=$WORK/run \
QTWEBENGINE_DISABLE_SANDBOX=1 SDL_AUDIODRIVER=dummy OVRANO_ONLINE=0 \
  xvfb-run -a -s "-screen 0 1920x1080x24" bash "$WORK/shoot.sh" "$(realpath "$VIEWER")" "$(realpath "$CARD")" \
  "$(realpath -m "$OUT")" "$WORK"
echo "readme-screenshot: wrote $OUT"
