#!/bin/sh
# Runs a command on the current X display under openbox: starts the window manager, waits until it
# has taken the screen (_NET_SUPPORTING_WM_CHECK on the root window), runs the command, stops it.
set -u
command -v openbox >/dev/null 2>&1 || { echo "with-openbox: openbox is not installed" >&2; exit 1; }
cfg=$(mktemp -d)
# The system-wide configuration (as a new user has it), not the user's own.
mkdir -p "$cfg/openbox"
XDG_CONFIG_HOME=$cfg openbox --sm-disable >"$cfg/log" 2>&1 &
wm=$!
n=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  n=$((n + 1))
  if [ $n -gt 100 ] || ! kill -0 $wm 2>/dev/null; then
    echo "with-openbox: openbox did not start" >&2
    cat "$cfg/log" >&2
    kill $wm 2>/dev/null
    rm -rf "$cfg"
    exit 1
  fi
  sleep 0.1
done
"$@"
rc=$?
kill $wm 2>/dev/null
wait $wm 2>/dev/null
rm -rf "$cfg"
exit $rc
