#!/usr/bin/env bash
# repro.sh OUTDIR RUNS_PER_TEST JOBS
out=$1; runs=$2; jobs=$3
B=${B:-/work/wt/webview74/build}
mkdir -p "$out"; export B
one() {
  kind=$1; i=$2; out=$3
  if [ "$kind" = cap ]; then
    cmd=(env NO_AT_BRIDGE=1 bash /work/wt/webview74/tests/support/run-isolated.sh --x11 $B/tests/apps/mirethjs_capture_window_tests --gtest_filter=HostCaptureTest.WithTheWebViewAloneTheCaptureIsItsPage)
  else
    cmd=(bash /work/wt/webview74/tests/support/run-isolated.sh --x11 $B/tests/apps/mirethjs_webview_host_tests --gtest_filter=HostWebViewTest.ThePageShowsInTheWindowAndReachesTheExtensions)
  fi
  export DIAGTAG=$kind-$i; if timeout ${TMO:-400} "${cmd[@]}" > "$out/$kind-$i.log" 2>&1; then echo "$kind $i pass" >> "$out/results"; rm -f "$out/$kind-$i.log"; else echo "$kind $i FAIL" >> "$out/results"; fi
}
export -f one
for i in $(seq 1 $runs); do echo "cap $i"; echo "wv $i"; done | xargs -P "$jobs" -L1 bash -c 'one $0 $1 '"$out"
echo "cap fails: $(grep -c 'cap .* FAIL' $out/results) / $(grep -c '^cap' $out/results)"
echo "wv fails: $(grep -c 'wv .* FAIL' $out/results) / $(grep -c '^wv' $out/results)"
