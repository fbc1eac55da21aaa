#!/usr/bin/env python3
"""A drive played as one, headless (`ovrano play FILE FILE ...`), against the same files played one after
the other as separate clips (what the viewer did before a drive played as one).

    bench/player/trip.py [--build DIR] [--runs N] [--moments N] [--seconds S] [--seek-moments N]

Makes N moments of S seconds with the ffmpeg command (1920x1080 30 fps H.264 + AAC front, 1280x720 rear;
default 8 of 10 s), then, each RUNS times (default 3), plays the trip at speed 1.0 and 3.0 and the
files one by one at 1.0. Prints medians with their range (min-max) of: the gap at each boundary (p95
and max over the boundaries of a run, against one picture's 33.3 ms), the trip's wall time against the
sum of the files' lengths, the longest silence of the sound at a boundary, the rear's offset from the
front after a boundary, the A-V difference over the trip, and CPU and peak memory against the files
played one by one. Then a trip of --seek-moments (default 60) one-minute moments (copies of one
1080p front + 720p rear pair under other names) takes 20 seeks to places drawn over its hour, each
timed until both cameras show the picture of that time (median of the runs' medians; target <= 300 ms).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def make(out, args):
    if not os.path.exists(out):
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args, out], check=True)


def play(binary, args):
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    out = subprocess.run([binary, "play", *args], check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(out.strip().splitlines()[-1])


def p95(values):
    v = sorted(values)
    return v[max(0, int(round(0.95 * len(v) + 0.4999)) - 1)] if v else float("nan")


def summary(name, values, unit="", target=""):
    if not values:
        print(f"{name}: no value")
        return
    print(f"{name}: median {statistics.median(values):.3f}{unit} (range {min(values):.3f}-{max(values):.3f}){target}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "..", "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--moments", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--seek-moments", type=int, default=60)
    ap.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "ovrano-trip-bench"))
    a = ap.parse_args()
    binary = os.path.join(a.build, "bin", "ovrano-av")
    os.makedirs(a.work, exist_ok=True)
    fronts, rears = [], []
    for i in range(a.moments):
        f = os.path.join(a.work, f"front-{i}-{a.seconds:g}.mp4")
        r = os.path.join(a.work, f"rear-{i}-{a.seconds:g}.mp4")
        make(f, ["-f", "lavfi", "-i", f"testsrc2=d={a.seconds}:s=1920x1080:r=30", "-f", "lavfi", "-i",
                 f"sine=f={300 + 40 * i}:r=48000:d={a.seconds}", "-c:v", "libx264", "-preset", "veryfast", "-g", "30",
                 "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"])
        make(r, ["-f", "lavfi", "-i", f"testsrc=d={a.seconds}:s=1280x720:r=30", "-c:v", "libx264", "-preset", "veryfast",
                 "-g", "30", "-pix_fmt", "yuv420p"])
        fronts.append(f)
        rears.append(r)
    trip_args = []
    for r in rears:
        trip_args += ["--rear", r]
    trip_args += fronts
    total = a.moments * a.seconds
    print(f"trip: {a.moments} moments of {a.seconds:g} s (front 1920x1080 30 fps H.264 + AAC, rear 1280x720), {a.runs} runs")

    for speed in (1.0, 3.0):
        gp95, gmax, walls, silences, offsets, avp95, cpus, rss, shown = [], [], [], [], [], [], [], [], []
        for _ in range(a.runs):
            j = play(binary, (["--speed", str(speed)] if speed != 1.0 else []) + trip_args)
            gaps = [b["gap_ms"] for b in j["boundaries"] if b["gap_ms"] is not None]
            gp95.append(p95(gaps))
            gmax.append(max(gaps) if gaps else float("nan"))
            walls.append(j["wall_s"])
            silences.append(max(b["silence_ms"] for b in j["boundaries"]))
            offsets.append(p95([b["offset_ms"] for b in j["boundaries"]]))
            avp95.append(j["av_steady_ms"]["p95"] or 0.0)
            cpus.append(j["cpu_s"])
            rss.append(j["max_rss_mb"])
            shown.append(j["presented"][0] + j["late_drops"][0])
        print(f"--- speed {speed:g} ---")
        picture = 1000 / 30 / speed
        summary("gap at a boundary, p95", gp95, " ms", f"  (one picture at this speed: {picture:.1f} ms; target <= 1 picture)")
        summary("gap at a boundary, max", gmax, " ms", "  (target <= 2 pictures)")
        summary("trip wall time", walls, " s", f"  (sum of the files / speed: {total / speed:.1f} s; target <= sum + 0.5 s at 1.0)")
        if speed == 1.0:
            summary("longest silence at a boundary", silences, " ms", "  (target <= 50 ms)")
            summary("rear - front offset after a boundary, p95", offsets, " ms", "  (target <= 1 picture, 33.3 ms)")
            summary("A-V after the first second, p95", avp95, " ms", "  (target <= 20 ms)")
            trip_cpu, trip_rss = cpus, rss
        summary("pictures shown or dropped late on the front", shown, "", f"  (the files hold {int(total * 30)})")

    # The same files one after the other, each as its own clip (as before).
    cpu_one, rss_one = [], []
    for _ in range(a.runs):
        cpu, peak = 0.0, 0.0
        for f, r in zip(fronts, rears):
            j = play(binary, ["--rear", r, f])
            cpu += j["cpu_s"]
            peak = max(peak, j["max_rss_mb"])
        cpu_one.append(cpu)
        rss_one.append(peak)
    print("--- against the files played one by one ---")
    summary("CPU, trip", trip_cpu, " s")
    summary("CPU, one by one", cpu_one, " s")
    print(f"CPU ratio: {statistics.median(trip_cpu) / statistics.median(cpu_one):.2f} (target <= 1.1)")
    summary("peak memory, trip", trip_rss, " MB")
    summary("peak memory, one by one", rss_one, " MB")
    print(f"memory ratio: {statistics.median(trip_rss) / statistics.median(rss_one):.2f} (target <= 1.3)")

    if a.seek_moments < 2:
        return 0
    front = os.path.join(a.work, "seek-front-60.mp4")
    rear = os.path.join(a.work, "seek-rear-60.mp4")
    make(front, ["-f", "lavfi", "-i", "testsrc2=d=60:s=1920x1080:r=30", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=60",
                 "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"])
    make(rear, ["-f", "lavfi", "-i", "testsrc=d=60:s=1280x720:r=30", "-c:v", "libx264", "-preset", "veryfast", "-g", "30",
                "-pix_fmt", "yuv420p"])
    args = []
    fronts = []
    for i in range(a.seek_moments):
        f = os.path.join(a.work, f"seek-front-60-{i}.mp4")
        r = os.path.join(a.work, f"seek-rear-60-{i}.mp4")
        for src, dst in ((front, f), (rear, r)):
            if not os.path.exists(dst):
                os.link(src, dst)
        args += ["--rear", r]
        fronts.append(f)
    medians, exact = [], []
    for _ in range(a.runs):
        j = play(binary, ["--seeks", "20"] + args + fronts)
        medians.append(j["seek_ms"]["median"])
        exact.append(j["seeks_exact"])
    print(f"--- seeks over a trip of {a.seek_moments} one-minute moments (front 1080p + rear 720p) ---")
    summary("seek to the picture on both cameras, median of 20", medians, " ms", "  (target <= 300 ms)")
    print(f"seeks that reached the exact picture: {exact} of 20 per run")


if __name__ == "__main__":
    sys.exit(main())
