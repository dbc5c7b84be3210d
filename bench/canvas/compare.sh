#!/usr/bin/env bash
# Runs the canvas benchmark on this engine and on Node's Skia canvas side by
# side: both pinned to the same two cores, one workload at a time, the two
# programs taking turns, for several rounds. Prints per workload the median
# over the rounds of each program's median frame time, and their ratio
# (engine / Skia; at most 1.0 means the engine is as fast or faster).
#   bench/canvas/compare.sh [workload[:N] ...]
# Settings (environment): BUILD_DIR (default build), ENGINE (the engine's
# program; default $BUILD_DIR/bench/tarvo_canvas_bench), ROUNDS (3), FRAMES (30),
# WARMUP (5), CORES (2,3), CANVAS_MODULES (the folder install-node-canvas.sh
# installed into; default build/node-canvas). BASELINE: another build of
# the engine's program (for instance a copy made before a change, with its
# libraries in BASELINE_LIBS) that takes its turn too and gets its own
# columns, so that before and after come from one run. RUNTIME: this
# runtime's host (default $BUILD_DIR/apps/mirethjs/mirethjs; "none" leaves it
# out): when it exists, the same scenes run as a page through it
# (runtime-bench.js) and get their own columns, the page's time per frame
# and the time its calls take before the read-back (js-rec). The page draws
# its frames in a loop while it loads, like the engine's program, so the
# host's per-frame work (the canvas put on the screen, the frame clock) is
# not in them; the runtime's other threads share the cores as they would.
# RUNTIME_BASELINE: another build of the host (its libraries in
# RUNTIME_BASELINE_LIBS) that runs the page too, in the same turns, and gets
# its own column (js-base), so that the page's before and after come from one
# run.
# RAMP=1: instead of frame times, the largest N of each workload (every one
# but pixels-full, or those named; N is where the search starts, default
# 100) whose median frame stays within 16.7 ms, for Skia and the runtime's
# page (and RUNTIME_BASELINE), the median over the rounds, and their ratio
# (runtime / Skia; at least 1.0 means the runtime holds as many or more).
# CHROMIUM: a Chromium program (default: chromium on the PATH; "none"
# leaves it out) that runs the same page as the runtime (runtime-bench.js,
# headless, its 2D canvas drawn on the CPU: --disable-gpu) in the same turns
# and on the same cores; its column is chr-ms (chr-N when ramping), and
# js/chr the runtime's page against it. Each run starts a fresh browser
# (several seconds of start-up, not part of the figures), with its own
# profile folder; CHROMIUM_TIMEOUT (seconds, default 900) ends a run that
# hangs. As root, Chromium only starts without its sandbox: the page is
# this folder's own script, nothing from outside.
# The machine's other work makes single figures noisy: compare the ratios
# of one run, not figures of different runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
ROUNDS="${ROUNDS:-3}"
FRAMES="${FRAMES:-30}"
WARMUP="${WARMUP:-5}"
CORES="${CORES:-2,3}"
ENGINE="${ENGINE:-$BUILD_DIR/bench/tarvo_canvas_bench}"
SCRIPT="bench/canvas/canvas-bench.mjs"
export CANVAS_MODULES="${CANVAS_MODULES:-$PWD/$BUILD_DIR/node-canvas}"

if [ ! -x "$ENGINE" ]; then
  echo "no $ENGINE: configure with -DMIRETHJS_BUILD_BENCH=ON and build" >&2
  exit 1
fi
if [ ! -d "$CANVAS_MODULES/node_modules/@napi-rs/canvas" ]; then
  echo "no @napi-rs/canvas in $CANVAS_MODULES: run bench/canvas/install-node-canvas.sh" >&2
  exit 1
fi

RUNTIME="${RUNTIME:-$BUILD_DIR/apps/mirethjs/mirethjs}"
if [ "$RUNTIME" = none ] || [ ! -x "$RUNTIME" ]; then RUNTIME=""; fi

RUNTIME_BASELINE="${RUNTIME_BASELINE:-}"
RUNTIME_BASELINE_LIBS="${RUNTIME_BASELINE_LIBS:-}"
if [ -z "$RUNTIME" ]; then RUNTIME_BASELINE=""; fi
if [ -n "$RUNTIME_BASELINE" ] && [ ! -x "$RUNTIME_BASELINE" ]; then
  echo "no runtime baseline program $RUNTIME_BASELINE" >&2
  exit 1
fi

BASELINE="${BASELINE:-}"
BASELINE_LIBS="${BASELINE_LIBS:-}"
if [ -n "$BASELINE" ] && [ ! -x "$BASELINE" ]; then
  echo "no baseline program $BASELINE" >&2
  exit 1
fi

JOBS=("$@")
if [ ${#JOBS[@]} -eq 0 ]; then
  for n in 1000 5000; do
    for name in $("$ENGINE" --list 2>/dev/null | grep -E '^[a-z0-9-]+$'); do
      if [ "$name" = pixels-full ] && [ "$n" != 1000 ]; then continue; fi
      JOBS+=("$name:$n")
    done
  done
fi

RESULTS="$(mktemp)"
PAGE="$(mktemp -d)"
BROWSER_PAGE="$(mktemp -d)"
trap 'rm -rf "$RESULTS" "$PAGE" "$BROWSER_PAGE"' EXIT
# The page the runtime runs: its arguments, then the scenes, then the bench,
# in the byte order of their names.
cp bench/canvas/canvas-scenes.js "$PAGE/1-scenes.js"
cp bench/canvas/runtime-bench.js "$PAGE/2-bench.js"

. bench/chromium.sh
chromium_setup --disable-gpu
# The same three scripts as the runtime's page, in the same order, in a
# document.
chromium_document "$BROWSER_PAGE/index.html" "$PAGE/0-args.js" "$PAGE/1-scenes.js" "$PAGE/2-bench.js"

if [ "${RAMP:-0}" = 1 ]; then
  if [ $# -eq 0 ]; then
    JOBS=()
    for name in $("$ENGINE" --list 2>/dev/null | grep -E '^[a-z0-9-]+$'); do
      if [ "$name" != pixels-full ]; then JOBS+=("$name:100"); fi
    done
  fi
  for round in $(seq "$ROUNDS"); do
    for job in "${JOBS[@]}"; do
      taskset -c "$CORES" node "$SCRIPT" --ramp --frames "$FRAMES" --warmup "$WARMUP" "$job" |
        awk -v job="$job" -v name="${job%%:*}" '$1 == name && $3 == "ramp" { print "skia", job, $2 }' >> "$RESULTS" || true
      for side in runtime runtimebase; do
        program="$RUNTIME"
        libraries=""
        if [ "$side" = runtimebase ]; then program="$RUNTIME_BASELINE"; libraries="$RUNTIME_BASELINE_LIBS"; fi
        if [ -z "$program" ]; then continue; fi
        printf 'var CANVAS_BENCH_ARGS = ["--ramp", "--frames", "%s", "--warmup", "%s", "%s"];\n' "$FRAMES" "$WARMUP" \
          "$job" > "$PAGE/0-args.js"
        LD_LIBRARY_PATH="$libraries" taskset -c "$CORES" "$program" run "$PAGE" --frames 1 2>/dev/null |
          awk -v side="$side" -v job="$job" -v name="${job%%:*}" '$1 == name && $3 == "ramp" { print side, job, $2 }' \
          >> "$RESULTS" || true
      done
      if [ -n "$CHROMIUM" ]; then
        printf 'var CANVAS_BENCH_ARGS = ["--ramp", "--frames", "%s", "--warmup", "%s", "%s"];\n' "$FRAMES" "$WARMUP" \
          "$job" > "$PAGE/0-args.js"
        run_chromium "$BROWSER_PAGE" "$BROWSER_PAGE/index.html" |
          awk -v job="$job" -v name="${job%%:*}" '$1 == name && $3 == "ramp" { print "chromium", job, $2 }' \
          >> "$RESULTS" || true
      fi
    done
    echo "round $round of $ROUNDS done" >&2
  done
  printf '%-20s %9s' workload skia-N
  if [ -n "$CHROMIUM" ]; then printf ' %9s' chr-N; fi
  if [ -n "$RUNTIME_BASELINE" ]; then printf ' %9s' js-base-N; fi
  if [ -n "$RUNTIME" ]; then printf ' %9s %7s' js-N js/sk; fi
  if [ -n "$RUNTIME" ] && [ -n "$CHROMIUM" ]; then printf ' %7s' js/chr; fi
  printf '\n'
  for job in "${JOBS[@]}"; do
    awk -v job="$job" -v withRuntime="${RUNTIME:+1}" -v withRuntimeBaseline="${RUNTIME_BASELINE:+1}" \
      -v withChromium="${CHROMIUM:+1}" '
      function median(list, count,   i, j, t) {
        for (i = 1; i <= count; ++i) for (j = i + 1; j <= count; ++j) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
        return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
      }
      $2 == job && $1 == "skia" { s[++ns] = $3 }
      $2 == job && $1 == "runtime" { r[++nr] = $3 }
      $2 == job && $1 == "runtimebase" { q[++nq] = $3 }
      $2 == job && $1 == "chromium" { c[++nc] = $3 }
      END {
        if (ns == 0 || (withRuntime && nr == 0) || (withRuntimeBaseline && nq == 0) || (withChromium && nc == 0)) {
          printf "%-20s failed\n", job; exit
        }
        sm = median(s, ns)
        printf "%-20s %9d", job, sm
        if (withChromium) { cm = median(c, nc); printf " %9d", cm }
        if (withRuntimeBaseline) printf " %9d", median(q, nq)
        if (withRuntime) { rm = median(r, nr); printf " %9d %7.2f", rm, (sm > 0 ? rm / sm : 0) }
        if (withRuntime && withChromium) printf " %7.2f", (cm > 0 ? rm / cm : 0)
        printf "\n"
      }' "$RESULTS"
  done
  exit 0
fi
for round in $(seq "$ROUNDS"); do
  for job in "${JOBS[@]}"; do
    if [ -n "$BASELINE" ]; then
      LD_LIBRARY_PATH="$BASELINE_LIBS" taskset -c "$CORES" "$BASELINE" --frames "$FRAMES" --warmup "$WARMUP" "$job" 2>/dev/null |
        awk -v job="$job" -v name="${job%%:*}" '$1 == name { print "baseline", job, $3, $4, $5 }' >> "$RESULTS" || true
    fi
    taskset -c "$CORES" "$ENGINE" --frames "$FRAMES" --warmup "$WARMUP" "$job" 2>/dev/null |
      awk -v job="$job" -v name="${job%%:*}" '$1 == name { print "engine", job, $3, $4, $5 }' >> "$RESULTS" || true
    taskset -c "$CORES" node "$SCRIPT" --frames "$FRAMES" --warmup "$WARMUP" "$job" |
      awk -v job="$job" -v name="${job%%:*}" '$1 == name { print "skia", job, $3, $4, $5 }' >> "$RESULTS" || true
    if [ -n "$RUNTIME" ]; then
      printf 'var CANVAS_BENCH_ARGS = ["--frames", "%s", "--warmup", "%s", "%s"];\n' "$FRAMES" "$WARMUP" "$job" \
        > "$PAGE/0-args.js"
      taskset -c "$CORES" "$RUNTIME" run "$PAGE" --frames 1 2>/dev/null |
        awk -v job="$job" -v name="${job%%:*}" '$1 == name { print "runtime", job, $3, $4, $5 }' >> "$RESULTS" || true
      if [ -n "$RUNTIME_BASELINE" ]; then
        LD_LIBRARY_PATH="$RUNTIME_BASELINE_LIBS" taskset -c "$CORES" "$RUNTIME_BASELINE" run "$PAGE" --frames 1 2>/dev/null |
          awk -v job="$job" -v name="${job%%:*}" '$1 == name { print "runtimebase", job, $3, $4, $5 }' >> "$RESULTS" || true
      fi
    fi
    if [ -n "$CHROMIUM" ]; then
      printf 'var CANVAS_BENCH_ARGS = ["--frames", "%s", "--warmup", "%s", "%s"];\n' "$FRAMES" "$WARMUP" "$job" \
        > "$PAGE/0-args.js"
      run_chromium "$BROWSER_PAGE" "$BROWSER_PAGE/index.html" | awk -v job="$job" -v name="${job%%:*}" '$1 == name { print "chromium", job, $3, $4, $5 }' \
        >> "$RESULTS" || true
    fi
  done
  echo "round $round of $ROUNDS done" >&2
done

printf '%-20s' workload
if [ -n "$BASELINE" ]; then printf ' %9s' base-ms; fi
printf ' %9s %9s %9s %9s %9s' engine-ms p95 record skia-ms p95
if [ -n "$CHROMIUM" ]; then printf ' %9s' chr-ms; fi
if [ -n "$RUNTIME_BASELINE" ]; then printf ' %9s' js-base; fi
if [ -n "$RUNTIME" ]; then printf ' %9s %9s' js-ms js-rec; fi
if [ -n "$BASELINE" ]; then printf ' %7s' base/sk; fi
printf ' %7s' eng/sk
if [ -n "$RUNTIME_BASELINE" ]; then printf ' %7s' jsb/sk; fi
if [ -n "$RUNTIME" ]; then printf ' %7s' js/sk; fi
if [ -n "$RUNTIME" ] && [ -n "$CHROMIUM" ]; then printf ' %7s' js/chr; fi
printf '\n'
for job in "${JOBS[@]}"; do
  awk -v job="$job" -v withBaseline="${BASELINE:+1}" -v withRuntime="${RUNTIME:+1}" \
    -v withRuntimeBaseline="${RUNTIME_BASELINE:+1}" -v withChromium="${CHROMIUM:+1}" '
    function median(list, count,   i, j, t) {
      for (i = 1; i <= count; ++i) for (j = i + 1; j <= count; ++j) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
      return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
    }
    $2 == job && $1 == "baseline" { b[++nb] = $3 }
    $2 == job && $1 == "engine" { e[++ne] = $3; ep[ne] = $4; er[ne] = $5 }
    $2 == job && $1 == "skia" { s[++ns] = $3; sp[ns] = $4 }
    $2 == job && $1 == "runtime" { r[++nr] = $3; rr[nr] = $5 }
    $2 == job && $1 == "runtimebase" { q[++nq] = $3 }
    $2 == job && $1 == "chromium" { c[++nc] = $3 }
    END {
      if (ne == 0 || ns == 0 || (withBaseline && nb == 0) || (withRuntime && nr == 0) ||
          (withRuntimeBaseline && nq == 0) || (withChromium && nc == 0)) { printf "%-20s failed\n", job; exit }
      em = median(e, ne); sm = median(s, ns)
      printf "%-20s", job
      if (withBaseline) { bm = median(b, nb); printf " %9.2f", bm }
      printf " %9.2f %9.2f %9.2f %9.2f %9.2f", em, median(ep, ne), median(er, ne), sm, median(sp, ns)
      if (withChromium) { cm = median(c, nc); printf " %9.2f", cm }
      if (withRuntimeBaseline) { qm = median(q, nq); printf " %9.2f", qm }
      if (withRuntime) { rm = median(r, nr); printf " %9.2f %9.2f", rm, median(rr, nr) }
      if (withBaseline) printf " %7.2f", bm / sm
      printf " %7.2f", em / sm
      if (withRuntimeBaseline) printf " %7.2f", qm / sm
      if (withRuntime) printf " %7.2f", rm / sm
      if (withRuntime && withChromium) printf " %7.2f", rm / cm
      printf "\n"
    }' "$RESULTS"
done
