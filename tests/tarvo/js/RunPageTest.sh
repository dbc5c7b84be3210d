#!/usr/bin/env bash
# The host's "run" command on pages: a folder and an HTML file run the page's
# scripts and print their console output (a page's markup becomes nodes its
# scripts read); a missing path and a folder with
# nothing to run end with a non-zero status and a message saying why.
#   RunPageTest.sh <mirethjs> <pages folder>
set -u
fail() { echo "FAILED: $1"; exit 1; }
for target in "$2/console/" "$2/console" "$2/console/index.html"; do
  output="$("$1" run "$target" --frames 2 2>&1)"
  status=$?
  echo "$output"
  [ "$status" -eq 0 ] || fail "$target: exit status $status"
  grep -qx 'game.js says hello' <<<"$output" || fail "$target: no output of the page's script file"
  grep -qx 'page says inline' <<<"$output" || fail "$target: no output of the inline script"
  [ "$(grep -n 'says' <<<"$output" | head -1 | cut -d: -f2)" = "game.js says hello" ] ||
    fail "$target: the scripts did not run in document order"
done
# A page with markup: its nodes are built, its scripts read them, and the
# window's load event comes after them.
output="$("$1" run "$2/document/" --frames 2 2>&1)"
status=$?
echo "$output"
[ "$status" -eq 0 ] || fail "document/: exit status $status"
grep -qx 'loaded: 0 & 1' <<<"$output" || fail "document/: the load listener did not read the page's markup"
output="$("$1" run "$2/no-such-folder/" --frames 1 2>&1)"
[ $? -ne 0 ] || fail "a missing folder must end with a non-zero status"
grep -q "cannot find or read" <<<"$output" || fail "no message for a missing folder: $output"
output="$("$1" run "$2/empty/" --frames 1 2>&1)"
[ $? -ne 0 ] || fail "a folder with nothing to run must end with a non-zero status"
grep -q "Could not find anything to be executed" <<<"$output" || fail "no message for an empty folder: $output"
# Said once, naming the folder, and of nothing the command line does not take.
[ "$(grep -c "anything to be executed" <<<"$output")" -eq 1 ] || fail "the empty folder's message is not said once: $output"
grep -q "The folder '.*/empty' holds no start page" <<<"$output" || fail "the message does not name the folder: $output"
! grep -q "ZIP" <<<"$output" || fail "the message speaks of a ZIP file: $output"
exit 0
