#!/usr/bin/env bash
# manpages-test.sh STAGE PREFIX: every installed manual page formats without a warning, and every
# option that a program's usage text names is described in that program's manual page.
set -euo pipefail
stage=$1 prefix=$2
root=$stage$prefix
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for page in "$root"/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1 || true)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# usage_of PROGRAM ARGS...: what the program prints for ARGS, both streams (some print usage as an error).
usage_of() { env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/$1" "${@:2}" 2>&1 || true; }
check() {  # check PAGE TEXT-FILE
  local page=$1 text=$2 src
  src=$(zcat "$root/share/man/man1/$page.1.gz" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
  local n=0
  for opt in $(grep -oE '(^|[^A-Za-z0-9-])--[A-Za-z][A-Za-z0-9-]*' "$text" | grep -oE -- '--[A-Za-z0-9-]+' | sort -u); do
    n=$((n + 1))
    grep -qE -- "(^|[^A-Za-z0-9-])$opt([^A-Za-z0-9-]|\$)" <<< "$src" || fail "$page.1 does not describe $opt"
  done
  [ $n -gt 0 ] || fail "no option found in the usage text for $page.1: $(head -3 "$text")"
}

{ usage_of ovrano --help; usage_of ovrano meta --help; usage_of ovrano catalog --help; usage_of ovrano play --help
  usage_of ovrano events --help; usage_of ovrano trips --help; } > "$work/ovrano"
# Asking for help is not a mistake: the usage on standard output and status 0.
for cmd in meta catalog play events trips; do
  out=$(env -u DISPLAY "$root/bin/ovrano" $cmd --help 2>/dev/null) || fail "ovrano $cmd --help exits $?"
  grep -q "^usage: ovrano $cmd" <<< "$out" || fail "ovrano $cmd --help printed no usage on standard output"
done
check ovrano "$work/ovrano"
usage_of ovrano-av --help > "$work/ovrano-av"
check ovrano "$work/ovrano-av"
usage_of ovrano-viewer --help > "$work/ovrano-viewer"
grep -q '^usage: ovrano-viewer' "$work/ovrano-viewer" || fail "ovrano-viewer --help: $(head -3 "$work/ovrano-viewer")"
check ovrano-viewer "$work/ovrano-viewer"
usage_of ovrano-make-card > "$work/ovrano-make-card"
check ovrano-make-card "$work/ovrano-make-card"

[ $fails -eq 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "manual pages format cleanly and cover every option of the usage texts"
