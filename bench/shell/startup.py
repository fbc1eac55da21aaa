#!/usr/bin/env python3
"""Start-up of the main window on a folder of camera clips.

Makes a folder of N camera-named empty clips (the list needs only their names), then starts
`ovrano-viewer FOLDER` N times under the current X display and reports, per run, the time from exec to
the first paint of the main window with its list filled (the trace line "First paint with"), the
resident memory at that moment, and whether a browser-engine process had been started.

    xvfb-run -a -s "-screen 0 1920x1080x24" bench/shell/startup.py --build build [--clips 2000] [--runs 7]
"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time


def make_card(root, clips):
    kinds = ["NOML", "EVGS", "EVSW"]
    for k in kinds:
        os.makedirs(os.path.join(root, k), exist_ok=True)
    for i in range(clips):
        kind = kinds[0] if i % 10 else kinds[1 + (i // 10) % 2]
        day, sec = 1 + (i // 1440) % 28, (i * 60) % 86400
        name = "%s%04d_202405%02d_%02d%02d%02d_%s.mp4" % (kind, i % 10000, day, sec // 3600, sec // 60 % 60, sec % 60, "fr"[i % 2])
        open(os.path.join(root, kind, name), "wb").close()


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def browser_started(pid):
    out = subprocess.run(["ps", "-o", "comm=", "--ppid", str(pid)], capture_output=True, text=True).stdout
    return "QtWebEngine" in out


def one_run(exe, folder, home):
    env = dict(os.environ, OVRANO_TRACE="1", XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=os.path.join(home, "run"), SDL_AUDIODRIVER="dummy")
    t0 = time.monotonic()
    p = subprocess.Popen([exe, folder], stderr=subprocess.PIPE, env=env)
    seen = None
    for raw in p.stderr:
        if b"First paint with" in raw:
            seen = time.monotonic() - t0
            rss = rss_kb(p.pid)
            web = browser_started(p.pid)
            rows = int(raw.split(b"First paint with")[1].split()[0])
            break
    p.terminate()
    p.wait(timeout=30)
    if seen is None:
        sys.exit("no first paint seen")
    return seen, rss, web, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--clips", type=int, default=2000)
    ap.add_argument("--runs", type=int, default=7)
    a = ap.parse_args()
    exe = os.path.abspath(os.path.join(a.build, "bin", "ovrano-viewer"))
    work = tempfile.mkdtemp(prefix="ovrano-startup-")
    try:
        card = os.path.join(work, "card")
        make_card(card, a.clips)
        os.makedirs(os.path.join(work, "run"), mode=0o700)
        times, rsss = [], []
        for i in range(a.runs + 1):
            t, rss, web, rows = one_run(exe, card, work)
            if i == 0:
                continue  # the first run warms the page cache
            times.append(t)
            rsss.append(rss / 1024)
            print("run %d: %.3f s to the first painted window with %d rows, RSS %.1f MB, browser process %s"
                  % (i, t, rows, rss / 1024, "started" if web else "not started"))
        print("median %.3f s (min %.3f, max %.3f); RSS median %.1f MB (min %.1f, max %.1f); load %s"
              % (statistics.median(times), min(times), max(times), statistics.median(rsss), min(rsss), max(rsss),
                 open("/proc/loadavg").read().split()[0]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
