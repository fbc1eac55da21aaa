#!/bin/sh
# Builds and runs one libFuzzer target for a while, seeded with the sample card's clips.
#   tests/fuzz/run.sh TARGET SECONDS [extra libFuzzer flags...]
# TARGET: movie amba avi_simple avi_userdata avifile sei camera camera_bytes. Crashes land in build-fuzz/fuzz/TARGET/.
# An input taking longer than OVRANO_FUZZ_TIMEOUT seconds (5) or more than OVRANO_FUZZ_RSS_MB (2048) is a finding.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 movie|amba|avi_simple|avi_userdata|avifile|sei|camera|camera_bytes SECONDS [libFuzzer flags]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${OVRANO_FUZZ_BUILD:-$root/build-fuzz}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DOVRANO_FUZZ=ON -DOVRANO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target "fuzz_$target" fuzz_make_seeds -j "${OVRANO_FUZZ_JOBS:-2}" >/dev/null

work=$build/fuzz/$target
mkdir -p "$work/corpus" "$work/seeds"
# Seeds: every clip of the sample card (made by the generator when the build has it).
card=$build/test-card
if [ ! -d "$card" ] && cmake --build "$build" --target ovrano_test_card >/dev/null 2>&1; then :; fi
if [ -d "$card" ]; then
  find "$card" -type f ! -name '*.json' -exec cp -n {} "$work/seeds/" \;
fi
"$build/bin/fuzz_make_seeds" "$work/seeds"
# Every crash found so far stays in the corpus as a regression input.
if [ -d "$root/tests/metadata/crashes" ]; then
  cp -n "$root/tests/metadata/crashes"/* "$work/seeds/" 2>/dev/null || true
fi

exec nice -n "${OVRANO_FUZZ_NICE:-10}" "$build/bin/fuzz_$target" \
  -max_total_time="$seconds" -rss_limit_mb="${OVRANO_FUZZ_RSS_MB:-2048}" -timeout="${OVRANO_FUZZ_TIMEOUT:-5}" -max_len="${OVRANO_FUZZ_MAX_LEN:-1048576}" \
  -artifact_prefix="$work/" -print_final_stats=1 "$@" "$work/corpus" "$work/seeds"
