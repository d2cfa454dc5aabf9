#!/usr/bin/env bash
# A user's clicks on Tamsoview under a window manager: a virtual X display
# (Xvfb) with openbox, the demonstration machine (tamsoview-demo) on it, and
# xdotool for the clicks. It opens the connect prompt of a secured network
# from the status page, the new-connection dialog and the delete
# confirmation from the profile page and the diagnostics from the help
# page, and
# checks that every window's frame (title bar and borders, as the window
# manager reports them in _NET_FRAME_EXTENTS) lies on the screen and that
# each dialog is transient for the main window and stacked in front of it.
# Prints one line per check and exits 1 when one fails.
#
#   tools/tamsoview_demo/windows_on_screen.sh [build folder]
#
# Needs xvfb, openbox, xdotool and x11-utils (scripts/packages.txt).
set -uo pipefail
build=${1:-$(cd "$(dirname "$0")/../.." && pwd)/build/normal}
demo=$build/bin/tamsoview-demo
[ -x "$demo" ] || { echo "windows_on_screen: no $demo (build the target tamsoview-demo)"; exit 2; }
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "windows_on_screen: $tool is missing (scripts/setup.sh installs it)"; exit 2; }
done

work=$(mktemp -d /tmp/windows-on-screen-XXXXXX)
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

# A display of its own: Xvfb picks a free number and tells it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
unset WAYLAND_DISPLAY
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.1; done
"$demo" --screenshot "$work/main.png" >"$work/demo.log" 2>&1 &
pids+=($!)

failures=0
check() {  # check <what> <condition as a command>
  if "${@:2}"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# Waits (without a bound: the machine may be busy) for a visible window named $1.
window_named() {
  local id=""
  until [ -n "$id" ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] || sleep 0.2
  done
  # Wait for the window manager to have framed it.
  until xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "="; do sleep 0.1; done
  echo "$id"
}

# The frame of window $1 as "left top right bottom" in screen pixels.
frame_of() {
  local x y w h l r t b
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
  echo "$((x - l)) $((y - t)) $((x + w + r)) $((y + h + b))"
}

on_screen() {  # on_screen <window>
  local l t r b
  read -r l t r b < <(frame_of "$1")
  [ "$l" -ge 0 ] && [ "$t" -ge 0 ] && [ "$r" -le 1280 ] && [ "$b" -le 800 ]
}

transient_for() {  # transient_for <dialog> <owner>
  [ "$(xprop -id "$1" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')" = "$(printf '0x%x' "$2")" ]
}

in_front_of() {  # in_front_of <dialog> <owner>: later in the bottom-to-top stacking list
  local list
  list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
  local i=0 di=-1 oi=-1
  for w in $list; do
    [ "$((w))" -eq "$1" ] && di=$i
    [ "$((w))" -eq "$2" ] && oi=$i
    i=$((i + 1))
  done
  [ "$di" -gt "$oi" ] && [ "$oi" -ge 0 ]
}

# A click at (x, y) of window $1's client area.
click() {
  local x y
  x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

gone() {  # waits until window $1 is no longer shown
  while xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; do sleep 0.1; done
}

# Waits (without a bound) for a visible window that is not the main window.
new_window() {
  local id=""
  until [ -n "$id" ]; do
    for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
      [ "$w" != "$main" ] && id=$w
    done
    [ -n "$id" ] || sleep 0.2
  done
  until xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "="; do sleep 0.1; done
  echo "$id"
}

# The dialog a click opened: its frame on the screen, transient for the
# main window and in front of it; then Escape closes it.
opened() {  # opened <what>
  local dialog
  dialog=$(new_window)
  echo "$1 \"$(xdotool getwindowname "$dialog")\" at $(frame_of "$dialog")"
  check "the $1's frame is on the screen" on_screen "$dialog"
  check "the $1 belongs to the main window" transient_for "$dialog" "$main"
  check "the $1 is in front of the main window" in_front_of "$dialog" "$main"
  xdotool key Escape
  gone "$dialog"
}

main=$(window_named "Wireless LAN Utility")
# The networks are listed once the demonstration has taken its picture.
until grep -q "listed" "$work/demo.log"; do sleep 0.2; done
echo "main window at $(frame_of "$main")"
check "the main window's frame is on the screen" on_screen "$main"

# Places in the main window's client area (pixels of its layout).
# Status page: the first network of the list (the secured City Library,
# the list sorted by name), then Connect: the connect prompt.
click "$main" 104 322
click "$main" 555 274
opened "connect prompt"
# Profile page: New.
click "$main" 180 59
click "$main" 498 440
opened "new connection dialog"
# Profile page: the first profile, then Delete: the delete confirmation.
click "$main" 180 59
click "$main" 198 169
click "$main" 738 440
opened "delete confirmation"
# Help page: Run diagnostics.
click "$main" 399 59
click "$main" 754 377
opened "diagnostics dialog"
exit $((failures > 0))
