#!/usr/bin/env bash
# tree-test.sh STAGE PREFIX CARD BUILD_DIR: the staged tree is complete, stays under its prefix, finds
# its own library, and its command-line programs work from another working folder.
set -euo pipefail
stage=$1 prefix=$2 card=$3 build=$4
root=$stage$prefix
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

for p in ovrano-viewer ovrano ovrano-av ovrano-make-card; do
  [ -x "$root/bin/$p" ] || fail "bin/$p missing"
done
mapfile -t libs < <(find "$root" -name 'libTaviroDll.so*')
[ ${#libs[@]} -eq 1 ] || fail "expected one libTaviroDll.so, found: ${libs[*]:-none}"
case "${libs[0]:-}" in "$root"/lib*/ovrano-viewer/libTaviroDll.so) ;; *) fail "libTaviroDll.so not in the private folder: ${libs[0]:-}" ;; esac
for f in share/ovrano-viewer/GuiConfig/notconnect.htm \
         share/ovrano-viewer/themes/default/ConfigPos.ini share/ovrano-viewer/themes/default/ConfigImage.ini \
         share/ovrano-viewer/themes/default/ConfigColor.ini share/ovrano-viewer/themes/default/ConfigText.ini \
         share/ovrano-viewer/themes/default/ConfigValue.ini \
         share/applications/ovrano-viewer.desktop share/metainfo/io.github.ovrano.viewer.metainfo.xml \
         share/icons/hicolor/scalable/apps/ovrano-viewer.svg \
         share/man/man1/ovrano.1.gz share/man/man1/ovrano-viewer.1.gz share/man/man1/ovrano-make-card.1.gz \
         share/doc/ovrano-viewer/copyright; do
  [ -s "$root/$f" ] || fail "$f missing"
done
[ -z "$(find "$root/share/ovrano-viewer/themes/default" -name '.painted')" ] || fail "build stamp installed"
# The theme's pictures came along, not only its INI files.
[ "$(find "$root/share/ovrano-viewer/themes/default" -type f ! -name '*.ini' | wc -l)" -gt 10 ] ||
  fail "theme pictures missing"

# Everything under the prefix: no rule may write to a fixed path.
outside=$(find "$stage" -mindepth 1 \( -type f -o -type l \) ! -path "$root/*" | head -5)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

# The viewer finds the private library relative to itself; the others carry no search path at all,
# and nothing points back into the build tree.
runpath=$(readelf -d "$root/bin/ovrano-viewer" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
case "$runpath" in
  '$ORIGIN/'*) [ -e "$root/bin/${runpath#\$ORIGIN/}/libTaviroDll.so" ] || fail "RUNPATH $runpath does not lead to the library" ;;
  *) fail "viewer RUNPATH is '$runpath', expected \$ORIGIN/..." ;;
esac
for p in ovrano ovrano-av ovrano-make-card; do
  if readelf -d "$root/bin/$p" 2>/dev/null | grep -qE 'R(UN)?PATH'; then fail "$p carries a library search path"; fi
done
for p in "$root"/bin/* "$root"/lib*/ovrano-viewer/*.so; do
  if readelf -d "$p" 2>/dev/null | grep -F "$build" > /dev/null; then fail "$p points into the build tree"; fi
  if ldd "$p" 2>&1 | grep -q 'not found'; then fail "$p: $(ldd "$p" | grep 'not found')"; fi
done

# The icons have the size their folder names.
python3 - "$root/share/icons/hicolor" <<'PY' || fail "icon sizes"
import pathlib, struct, sys
root = pathlib.Path(sys.argv[1])
pngs = sorted(root.glob("*/apps/ovrano-viewer.png"))
sizes = sorted(int(p.parent.parent.name.split("x")[0]) for p in pngs)
bad = False
if sizes[:1] != [16] or sizes[-1:] != [256] or not {16, 32, 48, 64, 128, 256} <= set(sizes):
    print("icon sizes", sizes); bad = True
for p in pngs:
    data = p.read_bytes()
    w, h = struct.unpack(">II", data[16:24])
    want = p.parent.parent.name
    if data[:8] != b"\x89PNG\r\n\x1a\n" or f"{w}x{h}" != want:
        print(p, "is", f"{w}x{h}", "not", want); bad = True
sys.exit(1 if bad else 0)
PY

# The command-line programs, from a working folder that has nothing to do with either tree.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
clip=$card/NOML/NOML0001_20240501_101500_f.mp4
sei=$card/NOML/NOML0006_20240501_101900_f.mp4
"$root/bin/ovrano" --help > help.txt || fail "ovrano --help failed"
grep -q "ovrano meta" help.txt || fail "ovrano --help lists no meta"
if "$root/bin/ovrano" meta "$clip" > meta.json 2> meta.err; then
  python3 - meta.json <<'PY' || fail "ovrano meta: unexpected report: $(head -c 300 meta.json)"
import json, sys
lines = open(sys.argv[1]).read().splitlines()
r = json.loads(lines[0])
sys.exit(0 if len(lines) == 1 and r["parser"] >= 0 and r["frame_count"] > 0 and r["gps"] and r["gsensor"] else 1)
PY
else
  fail "ovrano meta: $(cat meta.err)"
fi
# --sei runs in ovrano-av, which ovrano must find beside itself.
if "$root/bin/ovrano" meta --sei "$sei" > sei.json 2> sei.err; then
  python3 -c 'import json,sys; sys.exit(0 if json.loads(open("sei.json").readline())["sei"] else 1)' ||
    fail "ovrano meta --sei found no SEI blocks"
else
  fail "ovrano meta --sei: $(cat sei.err)"
fi
n=$("$root/bin/ovrano" catalog "$card" | wc -l)
[ "$n" -gt 5 ] || fail "ovrano catalog listed $n clips"
set +e
"$root/bin/ovrano-make-card" > /dev/null 2> mc.err
rc=$?
set -e
[ $rc -eq 2 ] && grep -q "usage: ovrano-make-card" mc.err || fail "ovrano-make-card without arguments: status $rc, $(cat mc.err)"

[ $fails -eq 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "installed tree under $root: complete and working"
