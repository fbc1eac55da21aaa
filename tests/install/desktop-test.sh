#!/usr/bin/env bash
# desktop-test.sh STAGE PREFIX VERSION: the installed desktop entry and AppStream metainfo pass the
# freedesktop validators and agree with each other and with the installed tree.
set -euo pipefail
stage=$1 prefix=$2 version=$3
root=$stage$prefix
desktop=$root/share/applications/ovrano-viewer.desktop
metainfo=$root/share/metainfo/io.github.ovrano.viewer.metainfo.xml
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"

key() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(key Exec)
[ -x "$root/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not an installed program"
icon=$(key Icon)
[ -s "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named $icon"
[ -s "$root/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "no 48x48 icon named $icon"
for type in video/mp4 video/quicktime video/x-msvideo inode/directory; do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "MimeType lacks $type"
done

python3 - "$metainfo" "$version" <<'PY' || fail "metainfo content"
import sys, xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
bad = []
if c.findtext("launchable[@type='desktop-id']") != "ovrano-viewer.desktop":
    bad.append("launchable is not ovrano-viewer.desktop")
releases = [r.get("version") for r in c.iter("release")]
if not releases or releases[0] != sys.argv[2]:
    bad.append(f"newest release {releases[:1]} is not the program's version {sys.argv[2]}")
if not c.findtext("screenshots/screenshot/image", "").startswith("https://"):
    bad.append("no screenshot image")
if "@" in open(sys.argv[1]).read():
    bad.append("an unconfigured @VARIABLE@ is left")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY

[ $fails -eq 0 ] || { echo "$fails failure(s)"; exit 1; }
echo "desktop entry and metainfo valid"
