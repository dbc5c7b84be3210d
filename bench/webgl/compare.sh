#!/usr/bin/env bash
# Runs the WebGL workload pages in this runtime and in headless Chromium
# drawing its WebGL with Mesa's llvmpipe, side by side: both pinned to the
# same cores, one workload at a time, the programs taking turns, for several
# rounds. Prints per workload the median over the rounds of each program's
# median frame time, and their ratio (runtime / Chromium; at most 1.0 means
# the runtime is as fast or faster), then the renderer each program drew
# with.
#   bench/webgl/compare.sh [page:N ...]
# Pages: quads-one-draw (N textured quads in one draw a frame) and
# quads-many-draws (N draws of one quad a frame); the default is
# quads-one-draw:1000, quads-many-draws:1000 and quads-one-draw:5000.
# Settings (environment): BUILD_DIR (default build), RUNTIME (this runtime's
# host; default $BUILD_DIR/apps/mirethjs/mirethjs), ROUNDS (3), FRAMES (30),
# WARMUP (5), CORES (2,3). RUNTIME_BASELINE: another build of the host (its
# libraries in RUNTIME_BASELINE_LIBS) that runs the page too, in the same
# turns, and gets its own column (js-base), so that before and after come
# from one run.
# CHROMIUM: a Chromium program (default: chromium on the PATH; "none" leaves
# it out). It runs the same page file in a document, headless, with
# CHROMIUM_GL_FLAGS (default: WebGL through ANGLE's OpenGL ES back end on
# EGL, which Mesa serves with llvmpipe, without a display). Each page
# prints the renderer string it got (WEBGL_debug_renderer_info); a Chromium
# figure whose renderer is not llvmpipe is refused (said on the standard
# error, and the row fails) rather than compared. Each run starts a fresh
# browser with its own profile folder (several seconds of start-up, not part
# of the figures); CHROMIUM_TIMEOUT (seconds, default 900) ends a run that
# hangs. As root, Chromium only starts without its sandbox: the page is this
# folder's own script, nothing from outside.
# The machine's other work makes single figures noisy: compare the ratios
# of one run, not figures of different runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
ROUNDS="${ROUNDS:-3}"
FRAMES="${FRAMES:-30}"
WARMUP="${WARMUP:-5}"
CORES="${CORES:-2,3}"
PAGES="quads-one-draw quads-many-draws"

RUNTIME="${RUNTIME:-$BUILD_DIR/apps/mirethjs/mirethjs}"
if [ "$RUNTIME" = none ]; then RUNTIME=""; fi
if [ -n "$RUNTIME" ] && [ ! -x "$RUNTIME" ]; then
  echo "no $RUNTIME: build the mirethjs target (or RUNTIME=none)" >&2
  exit 1
fi
RUNTIME_BASELINE="${RUNTIME_BASELINE:-}"
RUNTIME_BASELINE_LIBS="${RUNTIME_BASELINE_LIBS:-}"
if [ -z "$RUNTIME" ]; then RUNTIME_BASELINE=""; fi
if [ -n "$RUNTIME_BASELINE" ] && [ ! -x "$RUNTIME_BASELINE" ]; then
  echo "no runtime baseline program $RUNTIME_BASELINE" >&2
  exit 1
fi

. bench/chromium.sh
read -r -a GL_FLAGS <<< "${CHROMIUM_GL_FLAGS:---use-gl=angle --use-angle=gl-egl --ignore-gpu-blocklist}"
chromium_setup "${GL_FLAGS[@]}"
if [ -z "$RUNTIME" ] && [ -z "$CHROMIUM" ]; then
  echo "neither the runtime nor Chromium to run" >&2
  exit 1
fi

JOBS=("$@")
if [ ${#JOBS[@]} -eq 0 ]; then JOBS=(quads-one-draw:1000 quads-many-draws:1000 quads-one-draw:5000); fi
for job in "${JOBS[@]}"; do
  name="${job%%:*}"
  count="${job#*:}"
  if [ "$count" = "$job" ]; then count=1000; fi
  if [[ " $PAGES " != *" $name "* ]] || ! [[ "$count" =~ ^[1-9][0-9]*$ ]]; then
    echo "unknown workload $job (pages: $PAGES; page:N with N a positive whole number)" >&2
    exit 1
  fi
done

RESULTS="$(mktemp)"
PAGE="$(mktemp -d)"
trap 'rm -rf "$RESULTS" "$PAGE"' EXIT

# Writes the page folder of one job: its settings, then the page's script,
# in the byte order of their names (the runtime runs a folder's scripts in
# that order), and the document Chromium opens, which loads the same two
# files and closes the browser once the page has printed.
write_page() {
  local name="$1" count="$2"
  rm -rf "$PAGE/run"
  mkdir "$PAGE/run"
  printf 'var WEBGL_BENCH = {count: %s, frames: %s, warmup: %s};\n' "$count" "$FRAMES" "$WARMUP" > "$PAGE/run/0-args.js"
  cp "bench/webgl/$name.js" "$PAGE/run/1-page.js"
  chromium_document "$PAGE/index.html" "$PAGE/run/0-args.js" "$PAGE/run/1-page.js"
}

# Keeps the page's result line of name as "side job median p95 clear" in
# the results, and its renderer as "renderer side renderer-string"; a line
# that reports a failure is said on the standard error. Chromium's figures
# count only on llvmpipe.
record() {
  local side="$1" job="$2" name="$3"
  awk -v side="$side" -v job="$job" -v name="$name" '
    $1 != name { next }
    $3 == "failed" { print side ": " $0 > "/dev/stderr"; next }
    {
      at = index($0, "renderer=")
      renderer = at > 0 ? substr($0, at + 9) : "unknown"
      if (side == "chromium" && renderer !~ /llvmpipe/) {
        print "chromium drew " job " with " renderer ", not llvmpipe: its figure is left out" > "/dev/stderr"
        next
      }
      print side, job, $3, $4, $5
      print "renderer", side, renderer
    }' >> "$RESULTS"
}

for round in $(seq "$ROUNDS"); do
  for job in "${JOBS[@]}"; do
    name="${job%%:*}"
    count="${job#*:}"
    if [ "$count" = "$job" ]; then count=1000; fi
    write_page "$name" "$count"
    if [ -n "$RUNTIME" ]; then
      taskset -c "$CORES" "$RUNTIME" run "$PAGE/run" --frames 1 2>/dev/null | record runtime "$job" "$name" || true
    fi
    if [ -n "$RUNTIME_BASELINE" ]; then
      LD_LIBRARY_PATH="$RUNTIME_BASELINE_LIBS" taskset -c "$CORES" "$RUNTIME_BASELINE" run "$PAGE/run" --frames 1 \
        2>/dev/null | record runtimebase "$job" "$name" || true
    fi
    if [ -n "$CHROMIUM" ]; then run_chromium "$PAGE" "$PAGE/index.html" | record chromium "$job" "$name"; fi
  done
  echo "round $round of $ROUNDS done" >&2
done

printf '%-22s' workload
if [ -n "$CHROMIUM" ]; then printf ' %9s %9s %9s' chr-ms chr-p95 chr-clear; fi
if [ -n "$RUNTIME_BASELINE" ]; then printf ' %9s' js-base; fi
if [ -n "$RUNTIME" ]; then printf ' %9s %9s %9s' js-ms js-p95 js-clear; fi
if [ -n "$RUNTIME" ] && [ -n "$CHROMIUM" ]; then printf ' %7s' js/chr; fi
if [ -n "$RUNTIME_BASELINE" ] && [ -n "$CHROMIUM" ]; then printf ' %7s' jsb/chr; fi
printf '\n'
for job in "${JOBS[@]}"; do
  awk -v job="$job" -v withRuntime="${RUNTIME:+1}" -v withRuntimeBaseline="${RUNTIME_BASELINE:+1}" \
    -v withChromium="${CHROMIUM:+1}" '
    function median(list, count,   i, j, t) {
      for (i = 1; i <= count; ++i) for (j = i + 1; j <= count; ++j) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
      return count % 2 ? list[(count + 1) / 2] : (list[count / 2] + list[count / 2 + 1]) / 2
    }
    $2 == job && $1 == "runtime" { r[++nr] = $3; rp[nr] = $4; rc[nr] = $5 }
    $2 == job && $1 == "runtimebase" { q[++nq] = $3 }
    $2 == job && $1 == "chromium" { c[++nc] = $3; cp[nc] = $4; cc[nc] = $5 }
    END {
      if ((withRuntime && nr == 0) || (withRuntimeBaseline && nq == 0) || (withChromium && nc == 0)) {
        printf "%-22s failed\n", job; exit
      }
      printf "%-22s", job
      if (withChromium) { cm = median(c, nc); printf " %9.2f %9.2f %9.3f", cm, median(cp, nc), median(cc, nc) }
      if (withRuntimeBaseline) { qm = median(q, nq); printf " %9.2f", qm }
      if (withRuntime) { rm = median(r, nr); printf " %9.2f %9.2f %9.3f", rm, median(rp, nr), median(rc, nr) }
      if (withRuntime && withChromium) printf " %7.2f", (cm > 0 ? rm / cm : 0)
      if (withRuntimeBaseline && withChromium) printf " %7.2f", (cm > 0 ? qm / cm : 0)
      printf "\n"
    }' "$RESULTS"
done
awk '$1 == "renderer" && !seen[$0]++ { side = $2; $1 = ""; $2 = ""; sub(/^  */, ""); print "renderer " side ": " $0 }' \
  "$RESULTS"
