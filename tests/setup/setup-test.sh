#!/usr/bin/env bash
# setup-test.sh SETUP: scripts/setup on a tiny project of its own (its package list emptied, so it never
# installs anything): a first run says it configures and shows the build's [n/N] progress, not the
# compiler's lines; a run with nothing to do says nothing; a broken source ends it with status 1, the
# log's path and the compiler's message; on a terminal the progress rewrites one line.
set -euo pipefail
setup=$1
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
# The same script with no packages to look at.
awk '/^PACKAGES=\(/{print "PACKAGES=()"; skip=1; next} skip&&/^\)/{skip=0; next} !skip' "$setup" > "$work/scripts/setup"
chmod +x "$work/scripts/setup"
grep -q '^PACKAGES=()$' "$work/scripts/setup" || { echo "FAIL: no package list in $setup"; exit 1; }
cat > "$work/CMakeLists.txt" << 'CM'
cmake_minimum_required(VERSION 3.20)
project(tiny CXX)
foreach(i RANGE 1 6)
  file(WRITE ${CMAKE_BINARY_DIR}/s${i}.cpp "int f${i}() { return ${i}; }\n")
  add_library(l${i} STATIC ${CMAKE_BINARY_DIR}/s${i}.cpp)
endforeach()
if(BROKEN)
  file(WRITE ${CMAKE_BINARY_DIR}/broken.cpp "int g() { return undeclared_name; }\n")
  add_library(broken STATIC ${CMAKE_BINARY_DIR}/broken.cpp)
endif()
CM
cd "$work"

# name | cmake arguments | fresh build dir | status | lines that must be there (;-separated) | lines that must not
cases=(
  "first run||fresh|0|^setup: configuring;^setup: building \[[0-9]+/[0-9]+\]|Building CXX|Linking|-O[0-3]"
  "nothing to do||keep|0||."
  "broken source|-DBROKEN=ON|fresh|1|^setup: configuring;build/setup.log;undeclared_name;^FAILED: |^setup: built"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name args dir want must mustnot <<< "$c"
  [ "$dir" = fresh ] && rm -rf build
  rc=0
  OVRANO_CMAKE_ARGS=$args scripts/setup > out.txt 2>&1 < /dev/null || rc=$?
  [ "$rc" = "$want" ] || fail "$name: status $rc, not $want: $(cat out.txt)"
  IFS=';' read -ra res <<< "$must"
  for re in "${res[@]}"; do
    grep -qE -- "$re" out.txt || fail "$name: no line like '$re': $(cat out.txt)"
  done
  if [ -n "$mustnot" ] && grep -qE -- "$mustnot" out.txt; then fail "$name: a line like '$mustnot': $(cat out.txt)"; fi
done
# The tools' own output is kept.
grep -q 'undeclared_name' build/setup.log || fail "the log does not hold the compiler's message"

# On a terminal: one line rewritten in place, ending "built".
rm -rf build
script -qec "scripts/setup" /dev/null < /dev/null > tty.txt 2>&1 || fail "on a terminal: status $?: $(cat -v tty.txt)"
tr -d '\n' < tty.txt | grep -q $'setup: building \\[1/[0-9]*\\][^\r]*\r' || fail "on a terminal: no rewritten progress line: $(cat -v tty.txt)"
[ "$(grep -c 'setup: building' tty.txt)" -eq 1 ] || fail "on a terminal: progress on several lines: $(cat -v tty.txt)"
grep -q 'setup: built' tty.txt || fail "on a terminal: no closing line: $(cat -v tty.txt)"

[ $fails -eq 0 ] && echo "PASS" || exit 1
