#!/usr/bin/env python3
"""Draws the map's position marker: a 32 x 32 RGBA picture, a light ring around a filled
blue dot (RGB 5, 153, 250), transparent elsewhere. Anti-aliased by 4 x 4 supersampling.
Usage: make-marker.py OUT.png"""
import struct
import sys
import zlib

SIZE = 32
CENTRE = SIZE / 2.0
DOT_RADIUS = 9.0     # blue dot
RING_RADIUS = 13.0   # outer edge of the light ring
SHADOW_RADIUS = 15.0 # soft dark rim so the ring shows on pale map areas
DOT = (5, 153, 250)
RING = (255, 255, 255)
SHADOW = (0, 0, 0)


def coverage(px, py, radius):
    """Share of the pixel (px, py) inside the circle of the radius, by 4 x 4 samples."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            x = px + (sx + 0.5) / 4.0 - CENTRE
            y = py + (sy + 0.5) / 4.0 - CENTRE
            if x * x + y * y <= radius * radius:
                inside += 1
    return inside / 16.0


def over(dst, src, alpha):
    """Porter-Duff source-over of a straight colour with alpha onto a straight RGBA pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1.0 - alpha)) / out_a
    return (mix(src[0], r), mix(src[1], g), mix(src[2], b), out_a)


def pixel(px, py):
    p = (0.0, 0.0, 0.0, 0.0)
    p = over(p, SHADOW, 0.25 * coverage(px, py, SHADOW_RADIUS))
    p = over(p, RING, 0.95 * coverage(px, py, RING_RADIUS))
    p = over(p, DOT, coverage(px, py, DOT_RADIUS))
    return bytes(int(round(v)) for v in (p[0], p[1], p[2], p[3] * 255.0))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
