#!/usr/bin/env bash
# A screenshot of the main window playing the sample card's first GPS clip (front and rear, its own
# track) with the speed and G-force graph in the panel, and the map window beside it showing the
# clip's track over the whole trip's lighter line. No internet: a small tile server on 127.0.0.1
# serves generated tiles around the trip, and the map is zoomed out one step to show more of it.
#
#   tools/telemetry-screenshot.sh [-o OUT.png] [CARD]
#
# CARD defaults to the sample card (BUILD/sample-card, made when missing); its NOML folder is opened,
# the list sorted oldest first and the first row played. Needs a built tree (OVRANO_BUILD_DIR,
# default build), python3, xvfb-run, xdotool, ImageMagick.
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
cd "$(dirname "$0")/.."
OUT=${OUT:-telemetry-screenshot.png}
BUILD_DIR=${OVRANO_BUILD_DIR:-build}
CARD=${CARD:-$BUILD_DIR/sample-card}
VIEWER=$BUILD_DIR/bin/ovrano-viewer
[ -x "$VIEWER" ] || { echo "telemetry-screenshot: $VIEWER not found (build first)" >&2; exit 1; }
if [ -z "${1:-}" ] && [ ! -f "$CARD/card.json" ]; then
  "$BUILD_DIR/bin/ovrano-make-card" "$CARD"
fi
[ -d "$CARD/NOML" ] || { echo "telemetry-screenshot: no folder $CARD/NOML" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# Tiles around the positions of the folder's clips near the first clip (the card also holds clips
# on other continents), at the zoom levels the shot uses.
"$BUILD_DIR/bin/ovrano" meta --csv "$CARD"/NOML/*.mp4 "$CARD"/NOML/*.mov 2>/dev/null > "$WORK/track.csv" || true
python3 - "$WORK" <<'PY'
import csv, math, os, struct, sys, zlib
work = sys.argv[1]
rows = list(csv.DictReader(open(os.path.join(work, "track.csv"))))
points = [(float(r["lat"]), float(r["lon"])) for r in rows]
if not points:
    sys.exit("telemetry-screenshot: the clips have no GPS track")
lat0, lon0 = points[0]
near = [(la, lo) for la, lo in points if abs(la - lat0) < 0.2 and abs(lo - lon0) < 0.2]

def tile_of(lat, lon, zoom):
    n = 2 ** zoom
    return (int((lon + 180.0) / 360.0 * n),
            int((1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * n))

def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

def tile(zoom, tx, ty):
    # A plain street map, continuous across tiles; streets every 180 m or so at any zoom.
    scale = 2 ** (15 - zoom)
    land, street, casing, park = (242, 239, 233), (255, 255, 255), (214, 208, 198), (200, 230, 190)
    rows = []
    for py in range(256):
        gy = (ty * 256 + py) * scale
        row = bytearray()
        for px in range(256):
            gx = (tx * 256 + px) * scale
            c = park if (gx // 700 + gy // 500) % 5 == 0 else land
            sx, sy = gx % 180, gy % 140
            if sx < 12 * scale or sy < 12 * scale: c = casing
            if 2 * scale <= sx < 10 * scale or 2 * scale <= sy < 10 * scale: c = street
            row += bytes(c)
        rows.append(bytes(row))
    return png(rows)

count = 0
for zoom in (13, 14, 15):
    xs, ys = zip(*(tile_of(la, lo, zoom) for la, lo in near))
    for x in range(min(xs) - 2, max(xs) + 3):
        for y in range(min(ys) - 2, max(ys) + 3):
            folder = os.path.join(work, "tiles", str(zoom), str(x))
            os.makedirs(folder, exist_ok=True)
            open(os.path.join(folder, "%d.png" % y), "wb").write(tile(zoom, x, y))
            count += 1
print("telemetry-screenshot: %d positions near the first clip, %d tiles" % (len(near), count), file=sys.stderr)
PY

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$WORK/tiles" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT), 0.2)" 2>/dev/null && break
  sleep 0.1
done

mkdir -p "$WORK/config/Ovrano Viewer Z7" "$WORK/cache" "$WORK/run"
chmod 700 "$WORK/run"
printf '[Theme]\nPath=themes/default/\n[Map]\nTileUrl=http://127.0.0.1:%s/{z}/{x}/{y}.png\nTileAttribution=Test tiles on 127.0.0.1\n' \
  "$PORT" > "$WORK/config/Ovrano Viewer Z7/info.ini"

cat > "$WORK/shoot.sh" <<'SHOT'
set -euo pipefail
viewer=$1 folder=$2 out=$3 work=$4
"$viewer" -- "$folder" > "$work/viewer.log" 2>&1 &
pid=$!
trap 'kill $pid 2> /dev/null || true; wait $pid 2> /dev/null || true' EXIT
win=
for _ in $(seq 1 300); do
  win=$(xdotool search --onlyvisible --name '^Ovrano Viewer Z7$' 2> /dev/null | head -1) && [ -n "$win" ] && break
  kill -0 $pid 2> /dev/null || { cat "$work/viewer.log" >&2; echo "telemetry-screenshot: the viewer ended" >&2; exit 1; }
  sleep 0.1
done
[ -n "$win" ] || { echo "telemetry-screenshot: no main window" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
MX=$X MY=$Y MW=$WIDTH MH=$HEIGHT
listx=$((MX + MW - 183))
sleep 1
xdotool mousemove "$listx" $((MY + 388)) click 1   # the date header: oldest first
sleep 1
xdotool mousemove "$listx" $((MY + 408)) click --repeat 2 --delay 80 1
# The map window comes with the clip's first fix, the trip with the loader.
map=
for _ in $(seq 1 150); do
  map=$(xdotool search --onlyvisible --name '^Ovrano Viewer GPS$' 2> /dev/null | head -1) && [ -n "$map" ] && \
    grep -q "trip of" "$work/viewer.log" && break
  sleep 0.1
done
[ -n "$map" ] || { import -window root "${out%.png}.failed.png"; echo "telemetry-screenshot: no map window" >&2; exit 1; }
grep -q "trip of" "$work/viewer.log" || echo "telemetry-screenshot: no trip was read" >&2
# Beside the main window rather than over the panel, then a step out to see more of the trip.
xdotool windowmove "$map" $((MX + MW + 8)) "$MY"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$map")"
# The map's zoom-out control: the browser sits at (2, 36) in the window, the control 10 px in.
xdotool mousemove $((X + 27)) $((Y + 92)) click 1
xdotool mousemove $((MX + MW / 3)) $((MY + MH / 3))
# Some of the clip's own track on the map and in the graph.
sleep 30
right=$((X + WIDTH))
bottom=$(( (Y + HEIGHT) > (MY + MH) ? (Y + HEIGHT) : (MY + MH) ))
import -window root -crop "$((right - MX))x$((bottom - MY))+${MX}+${MY}" +repage "$out"
[ -z "${TELEMETRY_SHOT_LOG:-}" ] || cp "$work/viewer.log" "$TELEMETRY_SHOT_LOG"
SHOT

XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache XDG_RUNTIME_DIR=$WORK/run OVRANO_TRACE=1 \
QTWEBENGINE_DISABLE_SANDBOX=1 SDL_AUDIODRIVER=dummy OVRANO_ONLINE=1 \
  xvfb-run -a -s "-screen 0 2560x1440x24" bash "$WORK/shoot.sh" "$(realpath "$VIEWER")" "$(realpath "$CARD/NOML")" \
  "$OUT" "$WORK"
echo "telemetry-screenshot: $(grep -c 'GET /' "$WORK/server.log" || true) tile requests served; wrote $OUT" >&2
