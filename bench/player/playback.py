#!/usr/bin/env python3
"""Playback figures of the engine on clips made by the ffmpeg command, headless (`ovrano play`).

    bench/player/playback.py [--build DIR] [--before DIR] [--runs N] [--only NAME[,NAME]] [--ffplay]

For each clip (or front/rear pair) it runs `ovrano play` N times and reports the median of every
figure with its range: pictures shown per channel, late drops beyond the five start-up ones, early
drops, A-V at presentation (p95 and max, from one second after the first picture), rear minus front
at presentation (p95, max, signed mean), CPU beside `ffmpeg -threads 1` decoding the same streams
alone, peak resident memory (/usr/bin/time -v) and the rate of the sound clock against the wall
clock. With --before DIR (a folder holding an older ovrano-av) the two builds run alternately, so
both see the same load; the load average is printed with each run. --ffplay adds `ffplay -autoexit`
in a window under xvfb-run (its late-drop count `fd=` and its peak memory) for the same clip.
The sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

CLIPS = {
    # name: (file, ffmpeg arguments)
    "t720.mov": ["-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "veryfast",
                 "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000"],
    "t1080.mov": ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "veryfast",
                  "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000"],
    "front4k.mov": ["-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=10", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libx264", "-preset", "veryfast",
                    "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000"],
    # What today's cameras record: AAC sound, H.265, MJPEG in AVI, MPEG-TS, no sound at all.
    "h264aac1080.mp4": ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "veryfast",
                        "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k"],
    "hevc4k_aac.mp4": ["-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=10", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=48000:duration=10", "-c:v", "libx265", "-preset", "ultrafast",
                       "-x265-params", "log-level=error:keyint=30", "-tag:v", "hvc1", "-pix_fmt", "yuv420p",
                       "-c:a", "aac", "-b:a", "128k"],
    "mjpeg1080.avi": ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "mjpeg", "-q:v", "5",
                      "-pix_fmt", "yuvj420p", "-c:a", "pcm_s16le", "-ac", "2"],
    "h264aac1080.ts": ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=20", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=48000:duration=20", "-c:v", "libx264", "-preset", "veryfast",
                       "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-f", "mpegts"],
    "nosound960p36.mp4": ["-f", "lavfi", "-i", "testsrc2=size=1280x960:rate=36:duration=20", "-c:v", "libx264",
                          "-preset", "veryfast", "-g", "36", "-pix_fmt", "yuv420p"],
    # Tesla's cameras: 1280x960 at 36 pictures a second, no sound, one minute.
    "cam960p36.mp4": ["-f", "lavfi", "-i", "testsrc2=size=1280x960:rate=36:duration=60", "-c:v", "libx264",
                      "-preset", "veryfast", "-g", "36", "-pix_fmt", "yuv420p"],
    "rear1080.mp4": ["-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10", "-c:v", "libx264",
                     "-preset", "veryfast", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p"],
}


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def make_clips(folder):
    os.makedirs(folder, exist_ok=True)
    for name, args in CLIPS.items():
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            print(f"making {path}", flush=True)
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", *args, path + ".part." + name.split(".")[-1]],
                           check=True)
            os.rename(path + ".part." + name.split(".")[-1], path)


def card_clip(build):
    card = os.environ.get("OVRANO_BENCH_CARD", os.path.join(build, "bench-card"))
    if not os.path.exists(os.path.join(card, "card.json")):
        subprocess.run([os.path.join(build, "bin", "ovrano-make-card"), card, "--quiet"], check=True)
    with open(os.path.join(card, "card.json")) as f:
        for entry in json.load(f)["files"]:
            s = entry.get("streams", [])
            if "front and rear, PCM" in entry.get("description", "") and s and s[0].get("width") == 1280:
                return os.path.join(card, entry["path"])
    raise SystemExit("no front/rear clip on the card")


def timed(cmd, env=None):
    """Runs cmd under /usr/bin/time -v: (stdout, stderr, cpu seconds, peak RSS MB)."""
    p = subprocess.run(["/usr/bin/time", "-v", *cmd], capture_output=True, text=True, env=env)
    err = p.stderr
    user = float(re.search(r"User time \(seconds\): ([\d.]+)", err).group(1))
    sys_ = float(re.search(r"System time \(seconds\): ([\d.]+)", err).group(1))
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1)) / 1024
    return p.stdout, err, user + sys_, rss


def decode_floor(front, rear, threads=1, others=()):
    """CPU of ffmpeg -threads N decoding the streams the player decodes (video and sound)."""
    total = 0.0
    cmds = [["-i", f, "-map", "0:v:0"] for f in others]
    if rear is None:
        cmds.append(["-i", front, "-map", "0:v:0", "-map", "0:a?"])
    elif rear == front and not others:  # one file with two streams
        cmds.append(["-i", front, "-map", "0:v:0", "-map", "0:v:1", "-map", "0:a?"])
    else:
        cmds += [["-i", front, "-map", "0:v:0", "-map", "0:a?"], ["-i", rear, "-map", "0:v:0"]]
    for c in cmds:
        _, _, cpu, _ = timed(["ffmpeg", "-nostdin", "-v", "error", "-threads", str(threads), *c, "-f", "null", "-"])
        total += cpu
    return total


def play(binary_dir, front, rear, others=()):
    cmd = [os.path.join(binary_dir, "ovrano-av"), "play"]
    if rear:
        cmd += ["--rear", rear]
    for flag, f in zip(["--ch2", "--ch3"], others):
        cmd += [flag, f]
    cmd.append(front)
    la = load()
    out, err, cpu, rss = timed(cmd)
    line = [l for l in out.splitlines() if l.startswith("{")]
    if not line:
        raise SystemExit(f"no figures from {' '.join(cmd)}:\n{err[-2000:]}")
    j = json.loads(line[-1])
    j["load"] = la
    j["time_cpu_s"] = cpu
    j["time_rss_mb"] = rss
    return j


def ffplay_run(front):
    env = dict(os.environ)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    la = load()
    cmd = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "/usr/bin/time", "-v", "ffplay", "-autoexit",
           "-loglevel", "info", "-stats", front]
    p = subprocess.run(cmd, capture_output=True, text=True, env=env)
    text = p.stderr.replace("\r", "\n")
    fds = [int(m) for m in re.findall(r"fd=\s*(\d+)", text)]
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
    user = float(re.search(r"User time \(seconds\): ([\d.]+)", text).group(1))
    sys_ = float(re.search(r"System time \(seconds\): ([\d.]+)", text).group(1))
    return {"fd": fds[-1] if fds else None, "rss_mb": rss, "cpu_s": user + sys_, "load": la}


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    med = statistics.median(values)
    fmt = (lambda x: f"{x:.0f}") if all(float(v).is_integer() for v in values) else (lambda x: f"{x:.3g}")
    return f"{fmt(med)} [{fmt(min(values))}..{fmt(max(values))}]"


def summary(label, runs, floor, two, threads=1, channels=None):
    print(f"  {label}: {len(runs)} runs, load {spread([r['load'] for r in runs])}")
    chans = list(range(channels)) if channels else [0, 1] if two else [0]
    for ch in chans:
        name = "front" if ch == 0 else "rear" if ch == 1 else f"channel {ch}"
        print(f"    {name}: shown {spread([r['presented'][ch] for r in runs])}, "
              f"late beyond start-up {spread([r['late_drops'][ch] - r['startup_drops'][ch] for r in runs])}, "
              f"early {spread([r['early_drops'][ch] for r in runs])}")
    print(f"    A-V ms from 1 s: p95 {spread([r['av_steady_ms']['p95'] for r in runs])}, "
          f"max {spread([r['av_steady_ms']['max'] for r in runs])}; "
          f"sound clock / wall {spread([r.get('audio_clock_rate') for r in runs])}")
    if two:
        rmf = [r.get("rear_minus_front_ms") for r in runs]
        if all(rmf):
            print(f"    rear minus front ms from 1 s: p95 {spread([x['p95'] for x in rmf])}, "
                  f"max {spread([x['max'] for x in rmf])}, signed mean {spread([x.get('signed_mean') for x in rmf])}")
        for ch, off in enumerate(runs[0].get("minus_front_ms") or []):
            if off is None:
                continue
            print(f"    channel {ch} minus front ms from 1 s: "
                  f"p95 {spread([r['minus_front_ms'][ch]['p95'] for r in runs])}, "
                  f"max {spread([r['minus_front_ms'][ch]['max'] for r in runs])}")
        print(f"    lock step (after 91 pictures) ms: p95 {spread([r['lockstep_ms']['p95'] for r in runs])}, "
              f"max {spread([r['lockstep_ms']['max'] for r in runs])}")
    print(f"    CPU s {spread([r['time_cpu_s'] for r in runs])} = "
          f"{spread([r['time_cpu_s'] / floor for r in runs])} x ffmpeg -threads {threads} ({floor:.2f} s); "
          f"peak RSS MB {spread([r['time_rss_mb'] for r in runs])}; wall s {spread([r['wall_s'] for r in runs])}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--before", help="folder with an older ovrano-av to run alternately")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", default="")
    ap.add_argument("--ffplay", action="store_true")
    ap.add_argument("--json", help="append every run as JSON lines to this file")
    a = ap.parse_args()
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    clips = os.path.join(a.build, "bench-clips")
    make_clips(clips)
    card = card_clip(a.build)
    c = lambda name: os.path.join(clips, name)
    # name: (front, rear, decoder threads of the ffmpeg command the CPU is compared with[, channels 2 and 3])
    cases = {
        "720p30": (c("t720.mov"), None, 1),
        "1080p30": (c("t1080.mov"), None, 1),
        "4k-pair": (c("front4k.mov"), c("rear1080.mp4"), 2),
        "card-pair": (card, card, 1),
        "1080p30-aac": (c("h264aac1080.mp4"), None, 1),
        "4k-hevc-aac": (c("hevc4k_aac.mp4"), None, 2),
        "4k-hevc-pair": (c("hevc4k_aac.mp4"), c("rear1080.mp4"), 2),
        "1080p30-mjpeg-avi": (c("mjpeg1080.avi"), None, 1),
        "1080p30-aac-ts": (c("h264aac1080.ts"), None, 1),
        "960p36-nosound": (c("nosound960p36.mp4"), None, 1),
        "four-960p36": (c("cam960p36.mp4"), c("cam960p36.mp4"), 1, [c("cam960p36.mp4"), c("cam960p36.mp4")]),
    }
    only = [x for x in a.only.split(",") if x]
    builds = [("after", os.path.join(a.build, "bin"))]
    if a.before:
        builds.insert(0, ("before", a.before))
    for name, (front, rear, threads, *more) in cases.items():
        others = more[0] if more else []
        if only and name not in only:
            continue
        print(f"== {name}: {os.path.basename(front)}" + (f" + {os.path.basename(rear)}" if rear else ""), flush=True)
        floor = decode_floor(front, rear, threads, others)
        results = {label: [] for label, _ in builds}
        ff = []
        for i in range(a.runs):
            for label, d in builds:
                r = play(d, front, rear, others)
                results[label].append(r)
                print(f"  run {i + 1} {label}: load {r['load']:.2f} {json.dumps(r)}", flush=True)
                if a.json:
                    with open(a.json, "a") as f:
                        f.write(json.dumps({"case": name, "build": label, **r}) + "\n")
            if a.ffplay:
                r = ffplay_run(front)
                ff.append(r)
                print(f"  run {i + 1} ffplay: {json.dumps(r)}", flush=True)
        for label, _ in builds:
            summary(label, results[label], floor, rear is not None, threads, 2 + len(others) if others else None)
        if ff:
            print(f"  ffplay -autoexit (window, xvfb): late drops fd= {spread([r['fd'] for r in ff])}, "
                  f"peak RSS MB {spread([r['rss_mb'] for r in ff])}, CPU s {spread([r['cpu_s'] for r in ff])}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
