#!/usr/bin/env bash
# A screenshot of the map window (ovrano-viewer --map-demo) without the internet: a small tile
# server on 127.0.0.1 draws street tiles, info.ini [Map] TileUrl points the map at it, and the
# clip's GPS track is played on the map. With no FILE a short clip with a curved track is made.
#
#   tools/map-screenshot.sh [-o OUT.png] [FILE]
#
# Needs a built tree (OVRANO_BUILD_DIR, default build), python3, xvfb-run.
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=map-screenshot.png
while getopts "o:h" opt; do
  case $opt in
    o) OUT=$OPTARG ;;
    *) sed -n '2,8p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
CLIP=${1:-}

BUILD_DIR=${OVRANO_BUILD_DIR:-build}
VIEWER=$BUILD_DIR/bin/ovrano-viewer
# shellcheck source=lib/viewer-session.sh
. tools/lib/viewer-session.sh
session_begin map-screenshot
session_viewer "$BUILD_DIR"

# A clip with a track, when none is given.
if [ -z "$CLIP" ]; then
  CLIP=$SESSION/track.mp4
  python3 - "$CLIP" <<'PY'
import math, struct, sys

def nmea(lat, lon, knots, course, second):
    def dm(v, width):
        d = int(abs(v)); m = (abs(v) - d) * 60
        return "%0*d%07.4f" % (width, d, m)
    body = "GPRMC,10%02d%02d.00,A,%s,%s,%s,%s,%.2f,%.2f,010524,,,A" % (
        second // 60, second % 60, dm(lat, 2), "N" if lat >= 0 else "S", dm(lon, 3), "E" if lon >= 0 else "W",
        knots, course)
    cs = 0
    for c in body.encode(): cs ^= c
    return "$%s*%02X" % (body, cs)

def atom(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body

def make_clip(path):
    # A drive along a gentle S-curve: 150 fixes, one per second, a little over a kilometre.
    lat0, lon0 = 37.412153, 127.124060
    entries = b""
    for i in range(150):
        t = i / 149.0
        lat = lat0 - 0.0045 + 0.009 * t
        lon = lon0 - 0.004 + 0.008 * t + 0.0025 * math.sin(t * 2 * math.pi)
        text = nmea(lat, lon, 25.0, 40.0, i).encode()
        entries += b"\0\0\0\0" + struct.pack("<I", len(text)) + text
    data = atom(b"ftyp", b"isom\0\0\x02\0isomiso2mp41") + atom(b"moov", atom(b"udta", atom(b"GPSR", entries)))
    with open(path, "wb") as f:
        f.write(data)

make_clip(sys.argv[1])
PY
fi

# A profile of its own: the bundled theme and the local tile server.
session_tiles streets
session_ini '[Theme]' 'Path=themes/default/' '[Map]' "TileUrl=$SESSION_TILE_URL" 'TileAttribution=Test tiles on 127.0.0.1'
export OVRANO_ONLINE=1

echo "map-screenshot: OVRANO_ONLINE=1 $VIEWER --map-demo $CLIP --screenshot $OUT" >&2
on_screen 1280x800 "$SESSION_VIEWER" --map-demo "$CLIP" --screenshot "$OUT"
echo "map-screenshot: $(session_tiles_served) tile requests served; wrote $OUT" >&2
