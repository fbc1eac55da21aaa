#!/usr/bin/env python3
"""The main window playing a two-channel GPS clip with its map window open, against ffplay.

Runs `gps_bench --cpu CLIP` (the real main window plays the clip to its end; the map page is drawn
from a local tile server with the internet forced reachable) and `ffplay -autoexit` on the clip's
front stream alone, each under the same X server, and reports CPU seconds per clip second (ours:
the viewer process plus its browser processes), their ratio, and the viewer's resident memory with
the map open (its browser processes apart).

    xvfb-run -a -s "-screen 0 1920x1080x24" bench/shell/gps_cpu.py --build build [--runs 3]
Target: ratio <= 2.5.
"""
import argparse
import json
import os
import statistics
import sys

# The same child-CPU measurement as the channel-window benchmark.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "render"))
from two_channel_cpu import run  # noqa: E402


def spread(values):
    return f"median {statistics.median(values):.3f} (min {min(values):.3f}, max {max(values):.3f})"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--clip", help="default: the sample card's NOML0001 (two channels, stored GPS track)")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    clip = a.clip or os.path.join(a.build, "sample-card", "NOML", "NOML0001_20240501_101500_f.mp4")
    if not os.path.exists(clip):
        sys.exit(f"no clip {clip} (scripts/run makes the sample card)")
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    if os.geteuid() == 0:
        env.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
    ours_cmd = [os.path.join(a.build, "bin", "gps_bench"), "--cpu", clip]
    ffplay_cmd = ["ffplay", "-autoexit", "-vst", "v:0", "-x", "960", "-y", "540", "-window_title", "ffplay",
                  "-loglevel", "error", clip]
    ours, theirs, rss, rss_browser, duration = [], [], [], [], None
    for i in range(a.runs):
        _, wall, out, _ = run(ours_cmd, env)
        r = json.loads(out.strip().splitlines()[-1])
        duration = r["duration"]
        if not r["map_open"]:
            sys.exit("the map window was not open at the end")
        cpu = r["cpu_self"] + r["cpu_browser"]
        ours.append(cpu / duration)
        rss.append(r["rss_kb_map_open"] / 1024)
        rss_browser.append(r["rss_kb_browser"] / 1024)
        print(f"  ours run {i}: viewer {r['cpu_self']:.2f} s + browser {r['cpu_browser']:.2f} s CPU, wall {r['wall']:.1f} s, "
              f"RSS {r['rss_kb_map_open'] / 1024:.1f} MB (+ browser processes {r['rss_kb_browser'] / 1024:.1f} MB)")
        cpu, wall, _, _ = run(ffplay_cmd, env)
        theirs.append(cpu / duration)
        print(f"  ffplay run {i}: {cpu:.2f} s CPU, wall {wall:.1f} s")
    print(f"clip {os.path.basename(clip)} ({duration:.1f} s)")
    print(f"CPU per clip second: ours (two channels + map) {spread(ours)}; ffplay (front stream) {spread(theirs)}; "
          f"ratio {statistics.median(ours) / statistics.median(theirs):.2f} (target <= 2.5)")
    print(f"viewer RSS with the map open: {spread(rss)} MB; browser processes {spread(rss_browser)} MB")


if __name__ == "__main__":
    main()
