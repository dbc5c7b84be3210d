#!/usr/bin/env bash
# Installs the dependencies, builds MirethJS and runs its command-line host.
# MIRETHJS_SKIP_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MIRETHJS_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi
bash scripts/build.sh build
./build/apps/mirethjs/mirethjs "$@"
