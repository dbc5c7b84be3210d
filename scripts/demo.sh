#!/usr/bin/env bash
# Installs the dependencies, builds MirethJS's command-line host, runs it,
# runs the example script in the JavaScript runtime, then plays the demo page
# (examples/demo) headless for 60 frames and writes its last frame to
# build/demo.png.
# MIRETHJS_SKIP_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MIRETHJS_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi
# Only the host and what it links: the tests are scripts/test.sh's to build.
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target mirethjs
./build/apps/mirethjs/mirethjs "$@"
# A script run by the JavaScript runtime for three frames, headless.
./build/apps/mirethjs/mirethjs run examples/hello/main.js --frames 3
# The demo page: a canvas element drawn with gradients, an offscreen canvas
# of sprites, paths and text, every frame; its last frame is the screenshot.
./build/apps/mirethjs/mirethjs run examples/demo --frames 60 --screenshot build/demo.png
echo "Demo image: $(pwd)/build/demo.png"
