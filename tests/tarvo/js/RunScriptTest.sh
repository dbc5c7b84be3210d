#!/usr/bin/env bash
# The host's "run" command: the script's console output reaches standard
# output; its uncaught exception, with the stack's file, line and column,
# reaches standard error and ends the run with 1.
#   RunScriptTest.sh <mirethjs> <script.js>
set -u
output="$("$1" run "$2" --frames 3 2>&1)"
status=$?
echo "$output"
fail() { echo "FAILED: $1"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -qx 'script says frames 3 number' <<<"$output" || fail "no console output"
grep -q "^mirethjs: uncaught exception: ReferenceError: Can't find variable: undefinedName" <<<"$output" ||
  fail "no exception report"
grep -q "$2:5:" <<<"$output" || fail "no exception report with file and line"
errors="$("$1" run "$2" --frames 3 2>&1 >/dev/null)"
grep -q "^mirethjs: uncaught exception: ReferenceError: Can't find variable: undefinedName" <<<"$errors" ||
  fail "no uncaught exception on standard error"
missing="$("$1" run /nonexistent/script.js --frames 1 2>&1)"
[ $? -ne 0 ] || fail "a missing script must end with a non-zero status"
exit 0
