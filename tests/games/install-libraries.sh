#!/usr/bin/env bash
# Installs, from the npm registry into a folder outside the tracked files
# (build/games-deps by default), the driver for the browser the frames are
# compared with and the PNG reader of the runner, and the pinned game
# libraries whose built files are vendored in lib/ (to renew those). Needs
# network.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-$here/../../build/games-deps}"
mkdir -p "$target"
cd "$target"
[ -f package.json ] || echo '{"private": true}' > package.json
npm install --no-audit --no-fund --save-exact pixi.js@7.4.2 kontra@10.0.2 playwright-core@1.40.1 pngjs@7.0.0
