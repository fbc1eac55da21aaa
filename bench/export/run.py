#!/usr/bin/env python3
"""The evidence export against the equivalent ffmpeg filter graph, same inputs, same encoder settings.

  bench/export/run.py [BUILD_DIR] [--runs N] [--seconds S] [--threads T]

Cases (inputs made once by the ffmpeg command into BUILD_DIR/bench-export/):
  pip:  a 1080p30 front with sound and a 720p rear, picture in picture at 1080p, clock and speed
  grid: four 1280x960 files in a 2x2 grid at 1080 (1440x1080), clock and speed
ffmpeg does the same work through scale (bicubic) / overlay or xstack / drawtext (a clock from the
picture's time and a speed text), libx264 with the same preset, CRF and threads, AAC sound, +faststart.
Each is run N times (3 by default); the medians with their range, the wall-time ratio ours/ffmpeg,
the encoding speed as a multiple of real time and the peak resident memory (GNU time) are printed.
"""
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
args = sys.argv[1:]
build = args.pop(0) if args and not args[0].startswith("--") else os.path.join(ROOT, "build")
opts = {"--runs": 3, "--seconds": 60, "--threads": 2}
while args:
    k = args.pop(0)
    opts[k] = int(args.pop(0))
RUNS, SECONDS, THREADS = opts["--runs"], opts["--seconds"], opts["--threads"]
OVRANO = os.path.join(build, "bin", "ovrano")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
PRESET, CRF = "veryfast", 23  # our "fast" quality
data = os.path.join(build, "bench-export")
os.makedirs(data, exist_ok=True)


def make(name, source, audio=False):
    path = os.path.join(data, f"{name}-{SECONDS}s.mp4")
    if os.path.exists(path):
        return path
    cmd = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"{source}:rate=30:duration={SECONDS}"]
    if audio:
        cmd += ["-f", "lavfi", "-i", f"sine=frequency=440:duration={SECONDS}", "-c:a", "aac"]
    # As a dash camera writes: a key picture a second.
    cmd += ["-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-g", "30", "-pix_fmt", "yuv420p",
            "-metadata", "creation_time=2024-05-01T10:18:00Z", path]
    subprocess.run(cmd, check=True)
    return path


def timed(cmd):
    """Wall seconds, peak resident kilobytes and CPU seconds (user + system) of one run."""
    fd, report = tempfile.mkstemp()
    os.close(fd)
    try:
        subprocess.run(["/usr/bin/time", "-f", "%e %M %U %S", "-o", report] + cmd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall, rss, user, system = open(report).read().split()[-4:]
        return float(wall), int(rss), float(user) + float(system)
    finally:
        os.unlink(report)


def clock_and_speed(y_speed):
    # The clock from each picture's time, the speed as a text: what our read-outs draw.
    return (f"drawtext=fontfile={FONT}:text='%{{pts\\:hms}}':x=12:y=12:fontsize=32:fontcolor=white:"
            f"box=1:boxcolor=black@0.5,"
            f"drawtext=fontfile={FONT}:text='42 KM/H':x=12:y={y_speed}:fontsize=32:fontcolor=white:"
            f"box=1:boxcolor=black@0.5")


def ffmpeg_cmd(inputs, graph, out, audio):
    cmd = ["ffmpeg", "-v", "error", "-y"]
    for i in inputs:
        cmd += ["-i", i]
    cmd += ["-filter_complex", graph, "-map", "[v]"]
    if audio:
        cmd += ["-map", "0:a", "-c:a", "aac"]
    cmd += ["-c:v", "libx264", "-preset", PRESET, "-crf", str(CRF), "-threads", str(THREADS),
            "-filter_threads", str(THREADS), "-movflags", "+faststart", out]
    return cmd


def report(name, ours, theirs):
    def line(label, runs):
        walls = [w for w, _, _ in runs]
        cpus = [c for _, _, c in runs]
        rss = max(r for _, r, _ in runs)
        med = statistics.median(walls)
        # CPU seconds say what the work costs on a machine others share; wall time what it takes.
        print(f"  {label:8s} wall median {med:7.2f} s  (range {min(walls):.2f}-{max(walls):.2f})  "
              f"{SECONDS / med:5.2f}x real time  CPU median {statistics.median(cpus):7.2f} s  "
              f"peak RSS {rss / 1024:7.1f} MiB")
        return med
    print(f"{name}: {RUNS} runs, {SECONDS} s, {THREADS} threads, libx264 {PRESET} crf {CRF}")
    a = line("ours", ours)
    b = line("ffmpeg", theirs)
    print(f"  wall ratio ours/ffmpeg: {a / b:.2f}")


def main():
    front = make("front1080", "testsrc2=size=1920x1080", audio=True)
    rear = make("rear720", "testsrc=size=1280x720")
    quad = [make(f"quad{i}", f"{src}=size=1280x960") for i, src in
            enumerate(["testsrc2", "testsrc", "smptehdbars", "rgbtestsrc"])]
    out = tempfile.mkdtemp()
    try:
        mine = os.path.join(out, "ours.mp4")
        theirs = os.path.join(out, "ffmpeg.mp4")
        # Picture in picture: the rear a third of the width (640x360) near the top right corner.
        pip_ours = [OVRANO, "export", "--replace", "-o", mine, "--layout", "pip", "--overlay", "clock,speed",
                    "--quality", "fast", "--threads", str(THREADS), "--rear", rear, front]
        pip_graph = (f"[1:v]scale=640:360:flags=bicubic[r];[0:v][r]overlay=1272:64,"
                     f"{clock_and_speed('h-60')}[v]")
        pip_ffmpeg = ffmpeg_cmd([front, rear], pip_graph, theirs, True)
        report("pip 1080p30 front + 720p rear", [timed(pip_ours) for _ in range(RUNS)],
               [timed(pip_ffmpeg) for _ in range(RUNS)])
        grid_ours = [OVRANO, "export", "--replace", "-o", mine, "--layout", "grid", "--overlay", "clock,speed",
                     "--quality", "fast", "--threads", str(THREADS), "--rear", quad[1], "--ch2", quad[2],
                     "--ch3", quad[3], quad[0]]
        grid_graph = ("".join(f"[{i}:v]scale=720:540:flags=bicubic[s{i}];" for i in range(4)) +
                      "[s0][s1][s2][s3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0," +
                      f"{clock_and_speed('h-60')}[v]")
        grid_ffmpeg = ffmpeg_cmd(quad, grid_graph, theirs, False)
        report("grid of four 1280x960 at 1440x1080", [timed(grid_ours) for _ in range(RUNS)],
               [timed(grid_ffmpeg) for _ in range(RUNS)])
    finally:
        for f in os.listdir(out):
            os.unlink(os.path.join(out, f))
        os.rmdir(out)


if __name__ == "__main__":
    main()
