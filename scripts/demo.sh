#!/usr/bin/env bash
# Installs the dependencies, builds MirethJS, runs its command-line host,
# runs the example script in the JavaScript runtime and draws the graphics
# demo into build/demo.png.
# MIRETHJS_SKIP_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MIRETHJS_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi
bash scripts/build.sh build
./build/apps/mirethjs/mirethjs "$@"
# A script run by the JavaScript runtime for three frames, headless.
./build/apps/mirethjs/mirethjs run examples/hello/main.js --frames 3
# A scene drawn by the 2D graphics engine on a headless screen.
./build/apps/mirethjs/mirethjs --demo build/demo.png
echo "Demo image: $(pwd)/build/demo.png"
