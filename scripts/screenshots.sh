#!/usr/bin/env bash
# Screenshots of the real window program on a virtual X display (the X11
# platform, so that a missing platform package shows up here), saved as PNG
# files in build/screenshots/:
#   main-before.png    the example contest opened, not judged yet
#   judging.png        the judging window while it runs
#   main-after.png     the contest after judging
#   narrow.png         the window at its smallest, tool buttons hidden
# The program runs with a home, configuration and temporary folder of its
# own, so the user's configuration and a running instance are not touched.
#
# usage: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bin
out=$build/screenshots
ninja -C "$build" zelkor zelkor-cli zelkor-screen-grab >/dev/null
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/bootstrap.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
zelkor_pid=
cleanup() {
  set +e  # a killed process's status must not end the clean-up early
  if [ -n "$zelkor_pid" ]; then kill "$zelkor_pid" 2>/dev/null; wait "$zelkor_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$out" "$work/home" "$work/config" "$work/data" "$work/tmp" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run
unset WAYLAND_DISPLAY

# A display number nobody uses.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
export DISPLAY=:$n QT_QPA_PLATFORM=xcb
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

grab() { "$bin/zelkor-screen-grab" "$out/$1" "${2:-}"; echo "screenshots: $out/$1"; }
window_of() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1; }
wait_for() {  # wait_for TITLE SECONDS: the id of a visible window of that title
  local id=
  for _ in $(seq $(($2 * 10))); do id=$(window_of "$1"); [ -n "$id" ] && break; sleep 0.1; done
  echo "$id"
}

"$bin/zelkor-cli" save --tasks "$root/examples/tasks" --contestants "$root/examples/contestants" \
  "$work/example.contest" >/dev/null
"$bin/zelkor" /LOAD "$work/example.contest" >"$work/zelkor.log" 2>&1 &
zelkor_pid=$!
main=$(wait_for "Zelkor - .*example.contest" 20)
[ -n "$main" ] || { echo "screenshots: the main window did not open" >&2; cat "$work/zelkor.log" >&2; exit 1; }
# No window manager maximizes it here: the window takes the screen itself.
xdotool windowmove "$main" 0 0 windowsize "$main" 1280 800
sleep 1
grab main-before.png "$main"

# Judge with F9 and catch the judging window while it runs.
xdotool windowfocus --sync "$main" key --clearmodifiers F9
judge=$(wait_for "^Chấm bài$" 20)
if [ -n "$judge" ]; then
  sleep 1.5
  grab judging.png
  for _ in $(seq 600); do [ -z "$(window_of "^Chấm bài$")" ] && break; sleep 0.2; done
else
  echo "screenshots: no judging window appeared" >&2
fi
sleep 1
grab main-after.png "$main"

xdotool windowsize "$main" 640 400
sleep 1
grab narrow.png "$main"
