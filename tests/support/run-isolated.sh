#!/usr/bin/env bash
# Runs a test command with a private temporary root: TMPDIR and XDG_DATA_HOME
# point into a folder of its own, removed afterwards, so tests that CTest runs
# side by side never share storage. With --x11 the command also gets an X
# server of its own (Xvfb), whose display number the server itself picks, so
# two window tests starting at once never race for one display.
#   run-isolated.sh [--x11] <command> [arguments...]
set -u
x11=0
if [ "${1:-}" = "--x11" ]; then
  x11=1
  shift
fi
root="$(mktemp -d "${TMPDIR:-/tmp}/mirethjs-test-XXXXXX")" || exit 1
mkdir -p "$root/tmp" "$root/data"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$root"
}
trap cleanup EXIT
export TMPDIR="$root/tmp" XDG_DATA_HOME="$root/data"
if [ "$x11" = 1 ]; then
  # Xvfb writes its display number to the pipe once it accepts clients; the
  # read returns then, or at end of file when the server ended first. The
  # time limit only bounds a server that neither starts nor ends.
  mkfifo "$root/display" || exit 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
  server=$!
  display=""
  read -r -t 120 display <"$root/display"
  if [ -z "$display" ]; then
    echo "run-isolated.sh: Xvfb did not start" >&2
    cat "$root/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
fi
"$@"
status=$?
exit "$status"
