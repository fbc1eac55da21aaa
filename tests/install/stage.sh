#!/usr/bin/env bash
# stage.sh BUILD_DIR STAGE PREFIX: installs the build into STAGE (DESTDIR) under PREFIX, afresh.
set -euo pipefail
build=$1 stage=$2 prefix=$3
rm -rf "$stage"
mkdir -p "$stage"
if ! DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" > "$stage.log" 2>&1; then
  cat "$stage.log"
  echo "FAIL: cmake --install"
  exit 1
fi
echo "installed into $stage$prefix ($(grep -c 'Installing:' "$stage.log") files)"
