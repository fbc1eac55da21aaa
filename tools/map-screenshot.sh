#!/usr/bin/env bash
# A screenshot of the map window (ovrano-viewer --map-demo) without the internet: a small tile
# server on 127.0.0.1 serves generated tiles, info.ini [Map] TileUrl points the map at it, and the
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
[ -x "$VIEWER" ] || { echo "map-screenshot: $VIEWER not found (build first)" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The track's clip (when none is given) and the tiles around its track.
python3 - "$WORK" "$CLIP" <<'PY'
import math, os, struct, sys, zlib

work, clip = sys.argv[1], sys.argv[2]
ZOOM = 15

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

def read_track(path):
    # The GPSR texts of a clip made by make_clip or a camera (first GPSR atom anywhere in the file).
    data = open(path, "rb").read()
    at = data.find(b"GPSR")
    points = []
    if at < 4:
        return points
    size = struct.unpack(">I", data[at - 4:at])[0]
    body = data[at + 4:at - 4 + size]
    pos = 0
    while pos + 8 <= len(body):
        n = struct.unpack("<I", body[pos + 4:pos + 8])[0]
        f = [x for x in body[pos + 8:pos + 8 + n].decode("ascii", "replace").split(",") if x]
        pos += 8 + n
        try:
            lat = int(float(f[3]) / 100) + float(f[3][2:]) / 60
            lon = int(float(f[5]) / 100) + float(f[5][3:]) / 60
            if f[4][0] in "Ss": lat = -lat
            if f[6][0] in "Ww": lon = -lon
            points.append((lat, lon))
        except (IndexError, ValueError):
            pass
    return points

def tile_of(lat, lon):
    n = 2 ** ZOOM
    x = (lon + 180.0) / 360.0 * n
    y = (1.0 - math.asinh(math.tan(math.radians(lat))) / math.pi) / 2.0 * n
    return int(x), int(y)

def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

def tile(tx, ty):
    # A plain street map: land, blocks of streets, a park and a river, continuous across tiles.
    land, street, casing, park, water = (242, 239, 233), (255, 255, 255), (214, 208, 198), (200, 230, 190), (170, 211, 223)
    rows = []
    for py in range(256):
        gy = ty * 256 + py
        row = bytearray()
        for px in range(256):
            gx = tx * 256 + px
            c = land
            if (gx // 700 + gy // 500) % 5 == 0 and gx % 700 > 40 and gy % 500 > 40:
                c = park
            if abs((gx * 0.35 + gy) % 2300 - 1150) < 28:
                c = water
            sx, sy = gx % 180, gy % 140
            if sx < 12 or sy < 12:
                c = casing
            if 2 <= sx < 10 or 2 <= sy < 10:
                c = street
            row += bytes(c)
        rows.append(bytes(row))
    return png(256, 256, rows)

if not clip:
    clip = os.path.join(work, "track.mp4")
    make_clip(clip)
open(os.path.join(work, "clip-path"), "w").write(clip)
points = read_track(clip) or [(37.412153, 127.124060)]
xs, ys = zip(*(tile_of(lat, lon) for lat, lon in points))
count = 0
for x in range(min(xs) - 2, max(xs) + 3):
    for y in range(min(ys) - 2, max(ys) + 3):
        folder = os.path.join(work, "tiles", str(ZOOM), str(x))
        os.makedirs(folder, exist_ok=True)
        open(os.path.join(folder, "%d.png" % y), "wb").write(tile(x, y))
        count += 1
print("map-screenshot: %d fixes, %d tiles" % (len(points), count), file=sys.stderr)
PY
CLIP=$(cat "$WORK/clip-path")

# The tile server on a free port of 127.0.0.1.
PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$WORK/tiles" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $PORT), 0.2)" 2>/dev/null && break
  sleep 0.1
done

# A profile of its own: the bundled theme and the local tile server.
mkdir -p "$WORK/config/Ovrano Viewer Z7" "$WORK/cache"
printf '[Theme]\r\nPath=themes/default/\r\n[Map]\r\nTileUrl=http://127.0.0.1:%s/{z}/{x}/{y}.png\r\nTileAttribution=Test tiles on 127.0.0.1\r\n' \
  "$PORT" >"$WORK/config/Ovrano Viewer Z7/info.ini"

echo "map-screenshot: OVRANO_ONLINE=1 $VIEWER --map-demo $CLIP --screenshot $OUT" >&2
XDG_CONFIG_HOME="$WORK/config" XDG_CACHE_HOME="$WORK/cache" OVRANO_ONLINE=1 QTWEBENGINE_DISABLE_SANDBOX=1 \
  xvfb-run -a -s "-screen 0 1280x800x24" "$VIEWER" --map-demo "$CLIP" --screenshot "$OUT"
echo "map-screenshot: $(grep -c 'GET /' "$WORK/server.log" || true) tile requests served; wrote $OUT" >&2
