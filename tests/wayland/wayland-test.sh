#!/usr/bin/env bash
# wayland-test.sh xwayland|native VIEWER CARD: the viewer under a Wayland compositor (weston with its
# headless back end and XWayland), as on a desktop of today.
#   xwayland: no platform chosen, so the viewer runs through XWayland: the main window and, once a
#             GPS clip plays, the map window are X windows fully on the screen, the map off the video;
#             a clip played to its end presents most of its pictures and its channel window draws.
#   native:   QT_QPA_PLATFORM=wayland: the main window starts and closes cleanly, the map window
#             draws its page, and a clip plays as through XWayland.
# XWayland under a headless compositor has no input devices: X test input (xdotool mousemove, key
# without --window) ends that server, so the window is driven with a sent key event and the viewer's
# own options, and looked at with X queries only. Exits 77 (skipped) without weston or Xwayland.
set -euo pipefail
mode=$1 viewer=$2 card=$3
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
for tool in weston Xwayland xdotool xwininfo ffmpeg identify; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
gps_clip=$card/NOML/NOML0001_20240501_101500_f.mp4  # front and rear, with a GPS track
[ -f "$gps_clip" ] || { echo "FAIL: no clip $gps_clip"; exit 1; }

work=$(mktemp -d)
weston_pid= viewer_pid=
cleanup() {
  [ -n "$viewer_pid" ] && kill -KILL -- "-$viewer_pid" 2> /dev/null || true
  [ -n "$weston_pid" ] && kill -TERM -- "-$weston_pid" 2> /dev/null || true
  sleep 0.5
  [ -n "$weston_pid" ] && kill -KILL -- "-$weston_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A runtime folder, profile and cache of our own: never the user's, never another viewer's.
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export QTWEBENGINE_DISABLE_SANDBOX=1 SDL_AUDIODRIVER=dummy OVRANO_TRACE=1 OVRANO_ONLINE=1
unset QT_QPA_PLATFORM

# weston picks a free X display number for XWayland and names it in its log.
socket=ovrano-wayland-$$
setsid weston --backend=headless-backend.so --xwayland --socket="$socket" --width=1920 --height=1080 \
  --idle-time=0 --log="$work/weston.log" > "$work/weston.out" 2>&1 &
weston_pid=$!
xdisplay=
for _ in $(seq 1 200); do
  # (the log may not be there yet)
  xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2> /dev/null | head -1 || true)
  [ -n "$xdisplay" ] && [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2> /dev/null || break
  sleep 0.1
done
if [ -z "$xdisplay" ]; then
  echo "FAIL: weston did not start XWayland: $(tail -5 "$work/weston.log" "$work/weston.out" 2> /dev/null)"
  exit 1
fi
export WAYLAND_DISPLAY=$socket DISPLAY=$xdisplay
# A Wayland session of a desktop where Qt would choose Wayland by itself (it does not on GNOME).
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
echo "weston on $WAYLAND_DISPLAY, XWayland on $DISPLAY"

# Waits until FILE holds a line matching the extended expression, while the process lives.
wait_line() {
  local file=$1 re=$2 pid=$3 tries=${4:-600}
  for _ in $(seq 1 "$tries"); do
    grep -qE "$re" "$file" 2> /dev/null && return 0
    kill -0 "$pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Plays a clip made here (six seconds, 180 pictures) to its end in the plain player window and checks
# the pictures the player presented against the clip's own count: a late one may be dropped, most
# must not; and the channel window must have drawn pictures.
play_to_end() {
  local what=$1 frames=180 rc=0
  local made=$work/clip.mp4
  [ -f "$made" ] || ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=30:duration=6 -c:v libx264 \
    -preset ultrafast -g 30 -pix_fmt yuv420p "$made" || { fail "ffmpeg could not make the clip"; return; }
  timeout 120 "$viewer" --play "$made" --autoexit --stats > "$work/play.out" 2> "$work/play.err" || rc=$?
  [ $rc -eq 0 ] || { fail "$what: --play ended with status $rc: $(tail -5 "$work/play.err")"; return; }
  local presented paints
  presented=$(grep -o '"presented": [0-9]*' "$work/play.out" | grep -o '[0-9]*$' | head -1 || true)
  paints=$(grep -o '"paints": [0-9]*' "$work/play.out" | grep -o '[0-9]*$' | head -1 || true)
  echo "$what: $presented of $frames pictures presented, $paints drawn"
  [ -n "$presented" ] || { fail "$what: no picture count in '$(cat "$work/play.out")'"; return; }
  [ "$presented" -le $frames ] && [ $((presented * 10)) -ge $((frames * 8)) ] ||
    fail "$what: $presented of $frames pictures presented"
  [ "${paints:-0}" -gt 0 ] || fail "$what: the channel window drew nothing"
}

# Absolute geometry of an X window: "x y w h".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print x, y, w, h}'
}

# True when rectangles "x y w h" and "x y w h" overlap.
overlap() {
  local ax=$1 ay=$2 aw=$3 ah=$4 bx=$5 by=$6 bw=$7 bh=$8
  [ "$ax" -lt $((bx + bw)) ] && [ "$bx" -lt $((ax + aw)) ] && [ "$ay" -lt $((by + bh)) ] && [ "$by" -lt $((ay + ah)) ]
}

read -r _ _ screen_w screen_h < <(geometry "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')")
on_screen() {
  local x=$1 y=$2 w=$3 h=$4
  [ "$w" -gt 0 ] && [ "$h" -gt 0 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] &&
    [ $((x + w)) -le "$screen_w" ] && [ $((y + h)) -le "$screen_h" ]
}

if [ "$mode" = xwayland ]; then
  # The clip alone in the list (a fresh profile opens no folder), so the first row is the GPS clip.
  setsid "$viewer" "$gps_clip" > "$work/viewer.out" 2> "$work/viewer.err" &
  viewer_pid=$!
  wait_line "$work/viewer.err" "First paint with [1-9]" "$viewer_pid" ||
    { fail "no first paint of a full list: $(tail -5 "$work/viewer.err")"; exit 1; }
  # The top-level one: the channel windows carry the same title, but only a managed window has WM_STATE.
  main=
  for _ in $(seq 1 100); do
    for w in $(xdotool search --all --onlyvisible --pid "$viewer_pid" --name '^Ovrano Viewer Z7$' 2> /dev/null); do
      xprop -id "$w" WM_STATE 2> /dev/null | grep -q 'Normal' && main=$w && break
    done
    [ -n "$main" ] && break
    sleep 0.1
  done
  [ -n "$main" ] || { fail "no X window titled 'Ovrano Viewer Z7': the viewer did not run through XWayland"; exit 1; }
  # Space plays the first row. A key event sent to the window, not X test input (see above).
  xdotool key --window "$main" space 2> "$work/xdotool.err" || fail "xdotool: $(cat "$work/xdotool.err")"
  wait_line "$work/viewer.err" "Channel 0 at " "$viewer_pid" 300 ||
    { fail "the clip does not play: $(tail -5 "$work/viewer.err")"; exit 1; }
  wait_line "$work/viewer.err" "Create CMapDlg" "$viewer_pid" 300 ||
    { fail "no map window: $(tail -5 "$work/viewer.err")"; exit 1; }
  # The map window shows once its page is loaded.
  map=
  for _ in $(seq 1 300); do
    map=$(xdotool search --all --onlyvisible --pid "$viewer_pid" --name '^Ovrano Viewer GPS$' 2> /dev/null | head -1) || true
    [ -n "$map" ] && break
    sleep 0.1
  done
  sleep 1  # and the compositor has placed it
  read -r mx my mw mh < <(geometry "$main")
  echo "main window at $mx,$my ${mw}x$mh on a ${screen_w}x$screen_h screen"
  on_screen "$mx" "$my" "$mw" "$mh" || fail "main window at $mx,$my ${mw}x$mh is not wholly on the screen"
  [ "$mw" -ge 640 ] && [ "$mh" -ge 480 ] || fail "main window only ${mw}x$mh"
  if [ -z "$map" ]; then
    fail "no visible map window among the viewer's X windows"
  else
    read -r px py pw ph < <(geometry "$map")
    echo "map window at $px,$py ${pw}x$ph"
    on_screen "$px" "$py" "$pw" "$ph" || fail "map window at $px,$py ${pw}x$ph is not wholly on the screen"
    # Channel lines give the video's places inside the main window; the last clip opened counts.
    start=$(grep -n "Channel 0 at " "$work/viewer.err" | tail -1 | cut -d: -f1)
    channels=0
    while read -r ch cx cy cw chh; do
      channels=$((channels + 1))
      if overlap "$px" "$py" "$pw" "$ph" $((mx + cx)) $((my + cy)) "$cw" "$chh"; then
        fail "map window at $px,$py ${pw}x$ph covers channel $ch at $((mx + cx)),$((my + cy)) ${cw}x$chh"
      fi
    done < <(tail -n +"$start" "$work/viewer.err" | sed -n 's/.*Channel \([0-9]\) at \(-\?[0-9]*\),\(-\?[0-9]*\) \([0-9]*\)x\([0-9]*\).*/\1 \2 \3 \4 \5/p')
    [ "$channels" -ge 1 ] || fail "no channel place in the trace"
  fi
  # Still playing, and the X server is still there.
  kill -0 "$viewer_pid" 2> /dev/null || fail "the viewer ended: $(tail -5 "$work/viewer.err")"
  xwininfo -root > /dev/null 2>&1 || fail "XWayland is gone: $(tail -5 "$work/weston.log")"
  kill -TERM "$viewer_pid"
  rc=0
  wait "$viewer_pid" || rc=$?
  viewer_pid=
  [ $rc -eq 0 ] || fail "the viewer ended with status $rc on SIGTERM: $(tail -5 "$work/viewer.err")"
  play_to_end "through XWayland"
elif [ "$mode" = native ]; then
  export QT_QPA_PLATFORM=wayland
  setsid "$viewer" "$card" > "$work/viewer.out" 2> "$work/viewer.err" &
  viewer_pid=$!
  wait_line "$work/viewer.err" "First paint with [1-9]" "$viewer_pid" ||
    fail "no first paint of a full list: $(tail -5 "$work/viewer.err")"
  sleep 2
  kill -0 "$viewer_pid" 2> /dev/null || fail "the viewer ended: $(tail -5 "$work/viewer.err")"
  # A native Wayland client: no X window of its own.
  [ -z "$(xdotool search --all --pid "$viewer_pid" --name 'Ovrano' 2> /dev/null)" ] || fail "the viewer made X windows"
  kill -TERM "$viewer_pid" 2> /dev/null || true
  rc=0
  wait "$viewer_pid" || rc=$?
  viewer_pid=
  [ $rc -eq 0 ] || fail "the viewer ended with status $rc on SIGTERM: $(tail -5 "$work/viewer.err")"
  # The map window with its browser engine, fed with the GPS clip's track, drawn to a picture.
  rc=0
  timeout 120 "$viewer" --map-demo "$gps_clip" --screenshot "$work/map.png" --after 2 > "$work/map.out" 2>&1 || rc=$?
  size=$( [ -s "$work/map.png" ] && identify -format '%wx%h' "$work/map.png" 2> /dev/null || true)
  echo "native Wayland: map window drawn ${size:-not at all}"
  [ $rc -eq 0 ] && [ -n "$size" ] && [ "$size" != 0x0 ] || fail "map demo: status $rc, picture '$size': $(tail -3 "$work/map.out")"
  # The channel window is a Wayland sub-surface there: it draws all the same.
  play_to_end "native Wayland"
else
  echo "usage: wayland-test.sh xwayland|native VIEWER CARD"
  exit 2
fi

if grep -qiE 'segmentation|crash|abort' "$work/weston.log"; then
  fail "weston's log tells of a crash: $(grep -iE 'segmentation|crash|abort' "$work/weston.log" | head -3)"
fi
[ $fails -eq 0 ] && echo "PASS" || exit 1
