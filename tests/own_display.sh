#!/usr/bin/env bash
# Runs one GUI test on an X server of its own, so that windows of tests running side by side never
# take each other's focus or activation. Xvfb picks a free display and reports it (-displayfd).
set -u
fifo=$(mktemp -u /tmp/vz-display.XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
read -r display < "$fifo"
rm -f "$fifo"
if [ -z "${display:-}" ]; then
  echo "own_display: Xvfb did not start" >&2
  exit 1
fi
# No session bus: libraries would otherwise autolaunch a bus daemon for the display, which can
# outlive the test and keep its output open (ctest then waits for it until the time-out).
DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/vz-no-session-bus" "$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $rc
