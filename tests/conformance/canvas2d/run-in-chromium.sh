#!/usr/bin/env bash
# Plays the conformance page in headless Chromium and prints its report: the
# checks of the runtime's own forms expect the standard's there, so a clean
# browser run shows that the suites read the standard right. A tool for
# writing cases, not run by CTest (the browser's details move with its
# version).
#   run-in-chromium.sh [chromium binary]
set -euo pipefail
browser="${1:-chromium}"
page="$(cd "$(dirname "$0")" && pwd)/index.html"
report="$(timeout 120 "$browser" --headless --no-sandbox --disable-gpu --allow-file-access-from-files \
            --virtual-time-budget=5000 --dump-dom "file://$page" 2>/dev/null |
          sed -n '/<pre id="report">/,/<\/pre>/p' | sed -e 's/<[^>]*>//g')"
[ -n "$report" ] || { echo "the page gave no report"; exit 1; }
echo "$report"
grep -qE ' passed, 0 failed$' <<<"$report"
