#!/usr/bin/env bash
# make demo run twice on an X server of its own: what the user changed in the
# demo's settings and ports between the runs is still there on the second.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/tarnwick-demo-XXXXXX)
xvfb=
demo=
cleanup() {
  [[ -n $demo ]] && kill "$demo" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/build" "$work/share"
ln -s "$build/bin" "$work/build/bin"
ln -s "$build/lib" "$work/build/lib"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb XDG_DATA_HOME=$work/share
unset DBUS_SESSION_BUS_ADDRESS

# Runs the demo until its window shows, then ends it.
run() {
  "$root/scripts/demo" "$work/build" 2>"$work/$1.err" &
  demo=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^Tarnwick' >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --onlyvisible --name '^Tarnwick' >/dev/null || { echo "no window: $(cat "$work/$1.err")"; exit 1; }
  kill "$demo"
  wait "$demo" 2>/dev/null || true
  demo=
}

run first
settings=$work/build/demo/settings.ini
grep -qx 'Emulate=5' "$settings"
sed -i 's/^ForeGroundColor=.*/ForeGroundColor=14/; s/^Name=.*/Name=Terminal/' "$settings"
echo 'COM2=/dev/ttyUSB7' >> "$work/build/demo/win.ini"
run second
grep -qx 'ForeGroundColor=14' "$settings" || { echo "the colour went back"; exit 1; }
grep -qx 'Name=Terminal' "$settings" || { echo "the font went back"; exit 1; }
grep -qx 'COM2=/dev/ttyUSB7' "$work/build/demo/win.ini" || { echo "the port mapping went"; exit 1; }
grep -q 'keeping your demo settings' "$work/second.err" || { echo "the demo did not say it kept them"; exit 1; }
echo "demo settings kept"
