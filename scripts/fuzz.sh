#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-
# behaviour sanitizers) and runs each for a while on its seed corpus.
#   scripts/fuzz.sh [build-dir] [seconds per target] [target...]
# With no target named, every target runs. New inputs that a run finds go
# to a scratch folder under the build folder, never into fuzz/corpus/; an
# input that finds a fault is written to <build-dir>/fuzz-artifacts/ and the
# script fails. Put such an input under fuzz/regressions/<target>/ once the
# fault is mended. MIRETHJS_SKIP_INSTALL=1 skips the package installation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${MIRETHJS_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi
BUILD_DIR="${1:-build-fuzz}"
SECONDS_PER_TARGET="${2:-5}"
shift 2 || shift $# || true

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMIRETHJS_BUILD_FUZZ=ON -DMIRETHJS_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for program in "$BUILD_DIR"/fuzz/*_fuzzer; do
    name="$(basename "$program")"
    TARGETS+=("${name%_fuzzer}")
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Leaks inside system libraries that the project cannot mend.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"

ARTIFACTS="$PWD/$BUILD_DIR/fuzz-artifacts"
failed=()
for target in "${TARGETS[@]}"; do
  scratch="$BUILD_DIR/fuzz-scratch/$target"
  mkdir -p "$scratch" "$ARTIFACTS"
  echo "fuzz: $target for ${SECONDS_PER_TARGET}s"
  if ! "$BUILD_DIR/fuzz/${target}_fuzzer" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
      -seed=1 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$target-" \
      "$scratch" "fuzz/corpus/$target" > "$BUILD_DIR/fuzz-$target.log" 2>&1; then
    tail -n 60 "$BUILD_DIR/fuzz-$target.log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: faults found by ${failed[*]} (inputs in $ARTIFACTS)"
  exit 1
fi
echo "fuzz: ${#TARGETS[@]} targets ran without a fault"
