#!/usr/bin/env bash
# Installs Node's Skia canvas (@napi-rs/canvas, pinned) from npm into a folder
# outside the tracked files, for canvas-bench.mjs.
#   bench/canvas/install-node-canvas.sh [folder]   (default: build/node-canvas)
set -euo pipefail
cd "$(dirname "$0")/../.."
VERSION=1.2.1
FOLDER="${1:-build/node-canvas}"
mkdir -p "$FOLDER"
cd "$FOLDER"
if [ ! -f package.json ]; then
  printf '{ "name": "mirethjs-canvas-bench", "private": true }\n' > package.json
fi
npm install --no-audit --no-fund --save-exact "@napi-rs/canvas@$VERSION"
