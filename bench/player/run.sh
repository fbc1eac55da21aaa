#!/usr/bin/env bash
# Speed and sync of the playback engine on the sample card's front clip (1280 x 720, 30 fps).
#   bench/player/run.sh [BUILD_DIR]      (default: build)
# Compares the CPU time of `ovrano play` with FFmpeg decoding the same streams alone (the floor),
# reports the A-V difference at presentation, the two-channel lock step and the seek latency.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build}
BIN=$BUILD/bin
CARD=${OVRANO_BENCH_CARD:-$BUILD/bench-card}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

[ -f "$CARD/card.json" ] || "$BIN/ovrano-make-card" "$CARD" --quiet
# The front/rear clip with PCM sound: channel 0 plays its front stream, channel 1 its rear one.
CLIP=$(python3 - "$CARD" <<'PY'
import json, sys
card = json.load(open(sys.argv[1] + "/card.json"))
for f in card["files"]:
    s = f.get("streams", [])
    if "front and rear, PCM" in f.get("description", "") and s and s[0].get("width") == 1280:
        print(sys.argv[1] + "/" + f["path"]); break
PY
)
[ -n "$CLIP" ] || { echo "no 1280x720 front/rear clip in $CARD" >&2; exit 1; }
echo "clip: $CLIP"
ffprobe -v error -show_entries format=duration:stream=index,codec_name,width,height -of compact "$CLIP" || true

cpu_of() {  # user+sys seconds of a command
  local t
  t=$( { /usr/bin/time -f "%U %S" "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1)
  awk -v a="$t" 'BEGIN{split(a,x," "); print x[1]+x[2]}'
}
FLOOR=$( { /usr/bin/time -f "%U %S" ffmpeg -nostdin -v error -threads 1 -i "$CLIP" -map 0:v:0 -map '0:a?' -f null - ; } 2>&1 | tail -1 | awk '{print $1+$2}')
echo "decoding floor (ffmpeg -threads 1, front stream and sound): ${FLOOR} s CPU"

echo "--- one channel, speed 1.0 ---"
ONE=$("$BIN/ovrano" play "$CLIP")
echo "$ONE"
echo "--- two channels (front and rear), speed 1.0 ---"
TWO=$("$BIN/ovrano" play --rear "$CLIP" "$CLIP")
echo "$TWO"
python3 - "$FLOOR" "$ONE" "$TWO" <<'PY'
import json, sys
floor = float(sys.argv[1]); one = json.loads(sys.argv[2]); two = json.loads(sys.argv[3])
print(f"CPU ovrano play / floor: {one['cpu_s']:.3f} / {floor:.3f} = {one['cpu_s'] / floor:.2f} (target <= 1.3)")
av = one["av_ms"]; st = one["av_steady_ms"]
print(f"A-V at presentation, all: p95 {av['p95']} ms, max {av['max']} ms; after the first second: p95 {st['p95']} ms, max {st['max']} ms (target p95 <= 40, max <= 100)")
print(f"late drops beyond the start-up ones: {one['late_drops'][0] - one['startup_drops'][0]} (target 0)")
ls = two.get("lockstep_ms", {})
print(f"two channels: channel 1 against channel 0: mean {ls.get('mean')} ms, p95 {ls.get('p95')} ms, max {ls.get('max')} ms (bound: g_playback_delay_cap 900 ms + one frame 33 ms)")
PY
echo "--- seek latency ---"
"$BIN/player_bench" --clip "$CLIP" --benchmark_format=console 2>&1 | grep -E "median|mean|stddev|Benchmark|error" || true
