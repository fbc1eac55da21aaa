#!/usr/bin/env python3
"""Two channels of ours against one channel of ffplay: CPU per second of clip.

Plays the sample card's two-stream clip in the host window (ovrano-viewer --play: front stream on
channel 0, rear stream on channel 1, at speed 1.0) and the front stream alone in ffplay
(-autoexit, its own window of the same size as one of our channel windows), each under the same X
server, and reports user+system CPU seconds per clip second, their ratio and the late drops.

Run it under an X server, for example:
  xvfb-run -a -s "-screen 0 1920x1080x24" bench/render/two_channel_cpu.py --build build
Target: ratio < 2.2 and no late drops after the start-up drops.
"""
import argparse
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import time


def run(cmd, env):
    """Runs cmd, returns (cpu seconds of the child, wall seconds, stdout, stderr)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace")
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if p.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({p.returncode}):\n{p.stderr[-2000:]}")
    return cpu, wall, p.stdout, p.stderr


def two_stream_clip(card, wanted=None):
    with open(os.path.join(card, "card.json")) as f:
        manifest = json.load(f)
    best = None
    for entry in manifest["files"]:
        videos = [s for s in entry.get("streams", []) if s.get("type") == "video"]
        if wanted and entry["path"] != wanted:
            continue
        if len(videos) >= 2 and entry["path"].lower().endswith(".mp4"):
            if best is None or entry.get("duration", 0) > best.get("duration", 0):
                best = entry
    if best is None:
        sys.exit("no two-stream clip on the card")
    return os.path.join(card, best["path"]), best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--card", help="card folder (made with ovrano-make-card when missing)")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--clip", help="card-relative path of the clip (default: the longest two-stream MP4)")
    ap.add_argument("--rgb", action="store_true", help="force RGB surfaces in our player")
    args = ap.parse_args()
    card = args.card or os.path.join(args.build, "bench-card")
    if not os.path.exists(os.path.join(card, "card.json")):
        subprocess.run([os.path.join(args.build, "bin", "ovrano-make-card"), card, "--quiet"], check=True)
    clip, entry = two_stream_clip(card, args.clip)
    videos = [s for s in entry["streams"] if s["type"] == "video"]
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    if args.rgb:
        env["OVRANO_RENDER_RGB"] = "1"
    w, h = 960, 540
    ours_cmd = [os.path.join(args.build, "bin", "ovrano-viewer"), "--play", clip, "--autoexit", "--stats",
                "--size", f"{w}x{2 * h}"]
    ffplay_cmd = ["ffplay", "-autoexit", "-vst", "v:0", "-x", str(w), "-y", str(h), "-window_title", "ffplay",
                  "-loglevel", "error", "-stats", clip]

    ours, theirs = [], []
    for _ in range(args.runs):
        cpu, wall, out, err = run(ours_cmd, env)
        stats = json.loads(out.strip().splitlines()[-1])
        ours.append((cpu, wall, stats))
        cpu, wall, out, err = run(ffplay_cmd, env)
        drops = re.findall(r"fd=\s*(\d+)", err)
        theirs.append((cpu, wall, int(drops[-1]) if drops else None))

    d = entry["duration"]
    ours_cps = statistics.median(c for c, _, _ in ours) / d
    theirs_cps = statistics.median(c for c, _, _ in theirs) / d
    print(f"clip: {entry['path']} ({d:.1f} s; front {videos[0]['width']}x{videos[0]['height']}, "
          f"rear {videos[1]['width']}x{videos[1]['height']} @ {videos[0]['fps']} fps)")
    for i, (cpu, wall, s) in enumerate(ours):
        ch = s["channels"]
        print(f"  ours run {i}: cpu {cpu:.2f} s, wall {wall:.2f} s, playing-cpu {s['cpu']:.2f} s, " + ", ".join(
            f"ch{n} presented {c['presented']} late {c['late_drops'] - c['startup_drops']} "
            f"(+{c['startup_drops']} start-up) early {c['early_drops']} paints {c.get('paints', '?')}"
            for n, c in enumerate(ch)))
    for i, (cpu, wall, fd) in enumerate(theirs):
        print(f"  ffplay run {i}: cpu {cpu:.2f} s, wall {wall:.2f} s, frame drops {fd}")
    print(f"CPU per clip second: ours (two channels) {ours_cps:.3f}, ffplay (one channel) {theirs_cps:.3f}, "
          f"ratio {ours_cps / theirs_cps:.2f} (target < 2.2)")


if __name__ == "__main__":
    main()
