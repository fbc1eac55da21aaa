#!/bin/sh
# Peak resident size and time of `ovrano meta` on clips whose metadata tables declare millions of
# records (a 5-million-sample MP4 metadata track, an AVI index listing a record 5 million times).
#   bench/metadata/crafted-rss.sh [BUILD_DIR] [RUNS]
# Needs GNU time (/usr/bin/time). Prints one line per run and the median per clip.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-5}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: time)" >&2; exit 2; }
for t in ovrano metadata_crafted_clip; do
  [ -x "$build/bin/$t" ] || { echo "no $build/bin/$t: build the '$t' target first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/metadata_crafted_clip" "$work/crafted.mp4" 5000000
"$build/bin/metadata_crafted_clip" "$work/crafted.avi" 5000000
for clip in "$work/crafted.mp4" "$work/crafted.avi"; do
  : >"$work/rss"
  i=0
  while [ $i -lt "$runs" ]; do
    /usr/bin/time -f "%M %e" -o "$work/one" "$build/bin/ovrano" meta "$clip" >/dev/null 2>&1 || true
    read -r kb secs <"$work/one"
    echo "$(basename "$clip") run $i: $((kb / 1024)) MB peak resident, $secs s"
    echo "$kb $secs" >>"$work/rss"
    i=$((i + 1))
  done
  kb=$(cut -d' ' -f1 "$work/rss" | sort -n | awk '{v[NR]=$1} END {printf "%d MB (min %d, max %d)", v[int((NR+1)/2)]/1024, v[1]/1024, v[NR]/1024}')
  secs=$(cut -d' ' -f2 "$work/rss" | sort -n | awk '{v[NR]=$1} END {printf "%.2f s (min %.2f, max %.2f)", v[int((NR+1)/2)], v[1], v[NR]}')
  echo "$(basename "$clip"): median $kb peak resident, $secs"
done
