#!/usr/bin/env python3
"""Times `ovrano meta` against `exiftool -ee -n -j` on a three-minute clip of each other camera's GPS
layout, warm and cold page cache (cold: the clip's pages are dropped with posix_fadvise before each run).
Median and spread of RUNS runs each.
  bench/metadata/cameras-vs-exiftool.py [BUILD_DIR] [RUNS] [MB_OF_VIDEO_PER_CLIP]
The clips are written by BUILD_DIR/bin/metadata_camera_clips into BUILD_DIR/camera-clips."""
import os, statistics, subprocess, sys, time

root = os.path.dirname(os.path.abspath(__file__)) + "/../.."
build = sys.argv[1] if len(sys.argv) > 1 else root + "/build"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
mb = sys.argv[3] if len(sys.argv) > 3 else "64"
ovrano = build + "/bin/ovrano"
folder = build + "/camera-clips"
os.makedirs(folder, exist_ok=True)
subprocess.run([build + "/bin/metadata_camera_clips", folder, mb], check=True, stdout=subprocess.DEVNULL)

def drop(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd) if False else None
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)

def timed(cmd, path, cold):
    out = []
    subprocess.run(cmd + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(runs):
        if cold:
            drop(path)
        t = time.perf_counter()
        subprocess.run(cmd + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out.append(time.perf_counter() - t)
    return out

def show(v):
    return "%7.1f ms (%.1f..%.1f)" % (statistics.median(v) * 1e3, min(v) * 1e3, max(v) * 1e3)

subprocess.run(["sync"])
print("median (min..max) of %d runs; clip sizes with %s MB of stand-in video" % (runs, mb))
for name in sorted(os.listdir(folder)):
    path = folder + "/" + name
    for cold in (False, True):
        o = timed([ovrano, "meta"], path, cold)
        e = timed(["exiftool", "-ee", "-n", "-j"], path, cold)
        print("%-20s %s  ovrano %s  exiftool %s  ratio %5.0fx" % (name, "cold" if cold else "warm", show(o), show(e),
              statistics.median(e) / statistics.median(o)))
