#!/bin/sh
# Times `ovrano events` over a card of COUNT one-minute clips with GPS and G records (half the card's
# own camera, half GoPro; made by events_bench_card): the whole pass with the page cache dropped (root
# only), warm, and a second opening from the per-clip cache; `exiftool -ee` reading the same files is
# the anchor.
#   bench/events/run.sh [BUILD_DIR] [COUNT]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
count=${2:-2000}
ovrano=$build/bin/ovrano
card=$build/bench-events-card-$count
[ -x "$ovrano" ] && [ -x "$build/bin/events_bench_card" ] || { echo "build the ovrano and events_bench_card targets first" >&2; exit 2; }
if [ ! -d "$card" ]; then
  "$build/bin/events_bench_card" "$card" "$count"
fi
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
export XDG_CACHE_HOME=$cache XDG_CONFIG_HOME=$cache
now() { date +%s.%N; }
timed() {  # timed LABEL COMMAND...: wall seconds of one run
  label=$1; shift
  t0=$(now); "$@" > "$cache/out" 2>/dev/null; t1=$(now)
  printf '%-34s %8.2f s   %s lines\n' "$label" "$(echo "$t1 - $t0" | bc)" "$(wc -l < "$cache/out")"
}
drop() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; }
echo "card: $card ($(find "$card" -type f | wc -l) clips)"
if drop; then
  timed "cold, no cache" "$ovrano" events --no-cache "$card"
else
  echo "cold: page cache cannot be dropped here (needs root); skipped"
fi
"$ovrano" events --no-cache "$card" > /dev/null 2>&1
timed "warm, no cache" "$ovrano" events --no-cache "$card"
timed "first opening (builds the cache)" "$ovrano" events "$card"
timed "second opening (from the cache)" "$ovrano" events "$card"
timed "trips from the cache" "$ovrano" trips "$card"
if command -v exiftool > /dev/null; then
  find "$card" -type f | sort > "$cache/files"
  timed "exiftool -ee -n -j (warm)" sh -c 'exiftool -ee -n -j -@ "$1"' sh "$cache/files"
else
  echo "exiftool missing (Debian: libimage-exiftool-perl): no anchor"
fi
