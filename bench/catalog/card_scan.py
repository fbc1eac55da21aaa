#!/usr/bin/env python3
"""A card of 100 000 clip names of mixed cameras in their own folders, scanned and sorted as the
viewer does (card_scan_bench), against `find` listing the same tree. Medians of the runs, with
the fastest and slowest.

    bench/catalog/card_scan.py --build build [--tree DIR] [--runs 7] [--files 100000]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def shares(total):
    # family: share of the card's clips
    return [("own", 0.20), ("blackvue", 0.20), ("70mai", 0.10), ("viofo", 0.10), ("thinkware", 0.10),
            ("nextbase", 0.05), ("tesla", 0.15), ("garmin", 0.05), ("gopro", 0.05)]


def names(family, n):
    """(relative folder, file name) of n clips of a family, one or two cameras a moment."""
    out = []
    for i in range(n):
        m = i // 2
        day, sec = 1 + (m // 1440) % 28, (m % 1440) * 60
        hh, mm, ss = sec // 3600, sec // 60 % 60, sec % 60
        mon = 1 + (m // (1440 * 28)) % 12
        cam = i % 2
        if family == "own":
            kind = ("NOML", "EVGS", "EVSW")[0 if m % 10 else 1 + m % 2]
            out.append((kind, f"{kind}{m % 10000:04d}_2024{mon:02d}{day:02d}_{hh:02d}{mm:02d}{ss:02d}_{'fr'[cam]}.mp4"))
        elif family == "blackvue":
            k = "NNNNNNNNEP"[m % 10]
            out.append(("BlackVue/Record", f"2024{mon:02d}{day:02d}_{hh:02d}{mm:02d}{ss:02d}_{k}{'FR'[cam]}.mp4"))
        elif family == "70mai":
            k, d = [("NO", "Normal"), ("EV", "Event"), ("PA", "Parking")][0 if m % 10 else 1 + m % 2]
            out.append((f"{d}/{'Front' if cam == 0 else 'Back'}", f"{k}2024{mon:02d}{day:02d}-{hh:02d}{mm:02d}{ss:02d}-{m % 1000000:06d}.MP4"))
        elif family == "viofo":
            sub = "DCIM/Movie" if m % 10 else "DCIM/Movie/RO"
            out.append((sub, f"2024_{mon:02d}{day:02d}_{hh:02d}{mm:02d}{ss:02d}_{i % 10000:04d}{'FR'[cam]}.MP4"))
        elif family == "thinkware":
            p, d = [("REC", "cont_rec"), ("EVT", "evt_rec"), ("PAR", "parking_rec")][0 if m % 10 else 1 + m % 2]
            out.append((d, f"{p}_2024_{mon:02d}_{day:02d}_{hh:02d}_{mm:02d}_{ss:02d}_{'FR'[cam]}.MP4"))
        elif family == "nextbase":
            d = "DCIM/Video" if m % 10 else "DCIM/Protected"
            out.append((d, f"24{mon:02d}{day:02d}_{hh:02d}{mm:02d}{ss:02d}_{i % 1000:03d}_{'FR'[cam]}H.MP4"))
        elif family == "tesla":
            t = i // 4
            day, sec = 1 + (t // 1440) % 28, (t % 1440) * 60
            hh, mm = sec // 3600, sec // 60 % 60
            stamp = f"2024-{mon:02d}-{day:02d}_{hh:02d}-{mm:02d}-00"
            camera = ("front", "back", "left_repeater", "right_repeater")[i % 4]
            if t % 40 < 30:
                folder = f"TeslaCam/RecentClips/2024-{mon:02d}-{day:02d}"
            else:
                folder = f"TeslaCam/SavedClips/2024-{mon:02d}-{day:02d}_{t // 40:05d}"
            out.append((folder, f"{stamp}-{camera}.mp4"))
        elif family == "garmin":
            out.append((("DCIM/105UNSVD", "DCIM/100EVENT")[i % 10 == 0] + f"{i // 9999:02d}", f"GRMN{i % 9999 + 1:04d}.MP4"))
        elif family == "gopro":
            out.append((f"DCIM/{100 + i // 9999}GOPRO", f"GX{i % 99 + 1:02d}{i // 99 % 10000:04d}.MP4"))
    return out


def make_tree(root, total):
    made = 0
    folders = set()
    for family, share in shares(total):
        for folder, name in names(family, int(total * share)):
            path = os.path.join(root, folder)
            if path not in folders:
                os.makedirs(path, exist_ok=True)
                folders.add(path)
                if "SavedClips/" in path:
                    with open(os.path.join(path, "event.json"), "w") as f:
                        f.write('{"timestamp":"2024-05-01T10:15:42","reason":"user_interaction_dashcam_icon_tapped"}')
            open(os.path.join(path, name), "wb").close()
            made += 1
    return made, len(folders)


def timed(cmd, runs):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - t0)
    return times


def summary(times):
    return f"median {statistics.median(times):.3f} s (min {min(times):.3f}, max {max(times):.3f}, {len(times)} runs)"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--tree")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--files", type=int, default=100000)
    a = ap.parse_args()
    bench = os.path.join(a.build, "bin", "card_scan_bench")
    tmp = None
    tree = a.tree
    if not tree:
        tmp = tempfile.TemporaryDirectory(prefix="ovrano-card-")
        tree = tmp.name
    if not os.listdir(tree):
        made, nfolders = make_tree(tree, a.files)
        print(f"tree: {made} clip names in {nfolders} folders under {tree}")
    # Warm the cache once for both.
    subprocess.run(["find", tree], check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run([bench, tree, str(a.runs)], check=True, capture_output=True, text=True).stdout.split("\n")
    scan = [float(l.split()[0]) for l in out if l.strip()]
    records = out[0].split()[1]
    find = timed(["find", tree], a.runs)
    print(f"scan + catalogue + date sort ({records} records): {summary(scan)}")
    print(f"find TREE > /dev/null: {summary(find)}")
    print(f"ratio of medians: {statistics.median(scan) / statistics.median(find):.2f}x find")
    return 0


if __name__ == "__main__":
    sys.exit(main())
