#!/usr/bin/env bash
# Runs the game pages in the runtime and in headless Chromium and compares
# their final frames. Skipped (exit 77) when the browser's driver was not
# installed with install-libraries.sh or Chromium or node is missing, so a
# build without network still passes.
# Usage: run-pages.sh [--make-references] <mirethjs binary> <build folder> [page...]
set -euo pipefail
mode=()
if [ "${1:-}" = "--make-references" ]; then mode=(--make-references); shift; fi
host="$1"
build="$2"
shift 2
deps="$build/games-deps"
if [ ! -d "$deps/node_modules/playwright-core" ] || [ ! -d "$deps/node_modules/pngjs" ] \
   || [ ! -x /usr/bin/chromium ] || ! command -v node >/dev/null; then
  echo "skipped: run tests/games/install-libraries.sh $deps and install chromium and node"
  exit 77
fi
exec node "$(dirname "$0")/run-pages.js" "${mode[@]}" "$host" "$deps" "$build/games-run" "$@"
