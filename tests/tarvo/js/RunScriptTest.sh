#!/usr/bin/env bash
# The host's "run" command: the script's console output and its uncaught
# exception, with file and line, reach standard output; the run ends with 0.
#   RunScriptTest.sh <mirethjs> <script.js>
set -u
output="$("$1" run "$2" --frames 3 2>&1)"
status=$?
echo "$output"
fail() { echo "FAILED: $1"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
grep -qx 'script says frames 3 number' <<<"$output" || fail "no console output"
grep -q "JavaScript Exception (Line: 5 File: '$2'): ReferenceError: Can't find variable: undefinedName" <<<"$output" ||
  fail "no exception report with file and line"
missing="$("$1" run /nonexistent/script.js --frames 1 2>&1)"
[ $? -ne 0 ] || fail "a missing script must end with a non-zero status"
exit 0
