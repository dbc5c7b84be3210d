#!/usr/bin/env bash
# Installs the pinned game libraries the pages use from the npm registry into
# a folder outside the tracked files (build/games-deps by default), and the
# driver for the browser the frames are compared with. Needs network.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
target="${1:-$here/../../build/games-deps}"
mkdir -p "$target"
cd "$target"
[ -f package.json ] || echo '{"private": true}' > package.json
npm install --no-audit --no-fund --save-exact pixi.js@7.4.2 kontra@10.0.2 playwright-core@1.40.1 pngjs@7.0.0
