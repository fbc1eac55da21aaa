#!/usr/bin/env bash
# A screenshot of the main window playing a GPS clip with its map window open, on a 1920 x 1080
# screen, without the internet: a small tile server on 127.0.0.1 draws plain street tiles for any
# address, info.ini [Map] TileUrl points the map at it, and the connection test is forced on.
#
#   tools/gps-screenshot.sh [--build build] [--clip FILE] [--wait SECONDS] OUT.png
#
# The clip (default: the sample card's NOML0001, two channels and a stored track) is put alone in a
# card folder, its row is double-clicked, and the shot is taken once the map window has drawn.
set -euo pipefail
build=build clip="" wait=6 out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    --wait) wait=$2; shift 2 ;;
    *) out=$1; shift ;;
  esac
done
[ -n "$out" ] || { echo "usage: $0 [--build DIR] [--clip FILE] [--wait SECONDS] OUT.png" >&2; exit 2; }
clip=${clip:-$build/sample-card/NOML/NOML0001_20240501_101500_f.mp4}
[ -f "$clip" ] || { echo "gps-screenshot: no clip $clip (scripts/run makes the sample card)" >&2; exit 1; }
viewer=$(realpath "$build/bin/ovrano-viewer")

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/card/NOML" "$work/run" "$work/cache" "$work/config/Ovrano Viewer Z7"
chmod 700 "$work/run"
ln -s "$(realpath "$clip")" "$work/card/NOML/$(basename "$clip")"

# Tiles drawn on request: land, streets, parks and a river, continuous across tiles.
cat > "$work/tiles.py" <<'PY'
import http.server, struct, sys, zlib

def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows), 6)) + chunk(b"IEND", b""))

def tile(tx, ty):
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
    return png(rows)

class Tiles(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        try:
            _, z, x, y = self.path.split("?")[0].rsplit("/", 3)
            body = tile(int(x), int(y.split(".")[0]))
        except ValueError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "max-age=86400")
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass

s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tiles)
print(s.server_address[1], flush=True)
s.serve_forever()
PY
python3 "$work/tiles.py" > "$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
printf '[Theme]\r\nPath=themes/default/\r\n[Map]\r\nTileUrl=http://127.0.0.1:%s/{z}/{x}/{y}.png\r\nTileAttribution=Test tiles on 127.0.0.1\r\n' \
  "$port" > "$work/config/Ovrano Viewer Z7/info.ini"

inner="$work/inner.sh"
cat > "$inner" <<'INNER'
set -euo pipefail
"$VIEWER" "$CARD" 2>"$WORK/trace.log" &
pid=$!
for _ in $(seq 1 100); do grep -q "First paint with" "$WORK/trace.log" && break; sleep 0.1; done
wid=$(xdotool search --sync --name "^Ovrano Viewer Z7$" | head -1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
# The clip's row, the first of the list.
xdotool mousemove $((X + WIDTH - 150)) $((Y + 412)) click --repeat 2 --delay 80 1
for _ in $(seq 1 100); do grep -q "Create CMapDlg" "$WORK/trace.log" && break; sleep 0.1; done
grep -q "Create CMapDlg" "$WORK/trace.log" || { echo "gps-screenshot: no map window" >&2; kill $pid; exit 1; }
sleep "$WAIT"
import -window root "$OUT"
kill -TERM $pid
wait $pid || true
INNER
VIEWER=$viewer CARD="$work/card" WORK="$work" WAIT=$wait OUT=$(realpath -m "$out") \
  XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run" OVRANO_TRACE=1 \
  OVRANO_ONLINE=1 SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} QTWEBENGINE_DISABLE_SANDBOX=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" bash "$inner"
echo "$out"
