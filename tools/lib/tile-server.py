#!/usr/bin/env python3
"""Plain street-map tiles drawn on request for any /Z/X/Y.png, so that map screenshots need no internet.

Serves on a free port of 127.0.0.1 and prints the port first. Every request is logged on stderr.
  --style streets  land, parks, a river and streets a fixed number of pixels apart (any zoom alike)
  --style scaled   land, parks and streets about 180 m apart whatever the zoom
"""
import argparse
import http.server
import struct
import sys
import zlib

LAND, STREET, CASING, PARK, WATER = (242, 239, 233), (255, 255, 255), (214, 208, 198), (200, 230, 190), (170, 211, 223)


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows), 6)) + chunk(b"IEND", b""))


def streets(zoom, gx, gy):
    c = LAND
    if (gx // 700 + gy // 500) % 5 == 0 and gx % 700 > 40 and gy % 500 > 40:
        c = PARK
    if abs((gx * 0.35 + gy) % 2300 - 1150) < 28:
        c = WATER
    sx, sy = gx % 180, gy % 140
    if sx < 12 or sy < 12:
        c = CASING
    if 2 <= sx < 10 or 2 <= sy < 10:
        c = STREET
    return c


def scaled(zoom, gx, gy):
    # gx, gy in zoom-15 pixels: the same streets at every zoom, thinner when zoomed out.
    scale = 2 ** (15 - zoom)
    gx, gy = gx * scale, gy * scale
    c = PARK if (gx // 700 + gy // 500) % 5 == 0 else LAND
    sx, sy = gx % 180, gy % 140
    if sx < 12 * scale or sy < 12 * scale:
        c = CASING
    if 2 * scale <= sx < 10 * scale or 2 * scale <= sy < 10 * scale:
        c = STREET
    return c


def tile(style, zoom, tx, ty):
    rows = []
    for py in range(256):
        gy = ty * 256 + py
        rows.append(b"".join(bytes(style(zoom, tx * 256 + px, gy)) for px in range(256)))
    return png(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--style", choices=("streets", "scaled"), default="streets")
    style = {"streets": streets, "scaled": scaled}[parser.parse_args().style]

    class Tiles(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            try:
                _, z, x, y = self.path.split("?")[0].rsplit("/", 3)
                body = tile(style, int(z), int(x), int(y.split(".")[0]))
            except ValueError:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "max-age=86400")
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tiles)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
