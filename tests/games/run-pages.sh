#!/usr/bin/env bash
# Runs the game pages in the runtime and in headless Chromium and compares
# their final frames. Skipped (exit 77) when the libraries were not installed
# with install-libraries.sh or Chromium is missing, so a build without network
# still passes. Usage: run-pages.sh <mirethjs binary> <build folder> [page...]
set -euo pipefail
host="$1"
build="$2"
shift 2
deps="$build/games-deps"
if [ ! -d "$deps/node_modules/playwright-core" ] || [ ! -d "$deps/node_modules/pixi.js" ] \
   || [ ! -d "$deps/node_modules/kontra" ] || [ ! -x /usr/bin/chromium ] || ! command -v node >/dev/null; then
  echo "skipped: run tests/games/install-libraries.sh $deps and install chromium and node"
  exit 77
fi
exec node "$(dirname "$0")/run-pages.js" "$host" "$deps" "$build/games-run" "$@"
