#!/bin/sh
# lupdate over the sources into a copy of the Japanese .ts: a text without its translation shows up
# as unfinished. To fix, run the same lupdate on resources/i18n/ovrano_ja.ts and translate the new
# messages (Qt Linguist, or by hand).
set -eu
lupdate=$1 src=$2 ts=$3 work=$4
mkdir -p "$work"
cp "$ts" "$work/ovrano_ja.ts"
find "$src" -name '*.cpp' > "$work/sources.lst"
"$lupdate" -silent -locations none -no-obsolete "@$work/sources.lst" -ts "$work/ovrano_ja.ts"
if grep -B2 'type="unfinished"' "$work/ovrano_ja.ts"; then
  echo "texts above have no Japanese translation in $ts" >&2
  exit 1
fi
echo "all $(grep -c '<message>' "$work/ovrano_ja.ts") texts translated"
