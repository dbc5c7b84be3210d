#!/usr/bin/env bash
# Plays the conformance page in the host headless and passes when it ran
# every case without a failure: the host ends with status 0, prints no
# uncaught exception, and its summary line counts no failed case.
#   run-page.sh <mirethjs> <page folder>
set -u
# The page runs every case in its load event, one call into its script:
# without a time limit, as the run is about the cases and not the limit (a
# wall-clock limit, which the sanitizers on a loaded machine can overrun).
output="$("$1" run "$2" --frames 3 --time-limit 0 2>&1)"
status=$?
echo "$output"
summary="$(grep -E '^canvas2d conformance: [0-9]+ passed, [0-9]+ failed$' <<<"$output" | tail -1)"
if [ -z "$summary" ]; then
  echo "FAILED: the page printed no summary line"
  exit 1
fi
if ! grep -qE ' [1-9][0-9]* passed, 0 failed$' <<<"$summary"; then
  echo "FAILED: $summary"
  exit 1
fi
if grep -q 'JavaScript Exception' <<<"$output"; then
  echo "FAILED: an uncaught exception"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAILED: the host ended with status $status"
  exit 1
fi
exit 0
