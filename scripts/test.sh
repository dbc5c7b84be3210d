#!/usr/bin/env bash
# Installs the dependencies, builds MirethJS and runs its tests.
#   scripts/test.sh [build-dir] [extra cmake arguments...]
# MIRETHJS_SKIP_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MIRETHJS_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi
BUILD_DIR="${1:-build}"
shift || true
bash scripts/build.sh "$BUILD_DIR" "$@"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
