#!/usr/bin/env bash
# Start-up of the host, run after run: the time from launching
# "mirethjs run page/ --frames 60" to the page's first frame (the wall-clock
# time the page logs in it, less the launch time), the same for a second
# launch with the caches the first one wrote, the first run's peak resident
# memory, and the time "mirethjs --version" takes. Prints each run, then the
# minimum and the median of each figure (the minimum is the figure of a
# quiet moment on a shared machine).
#   bench/startup/startup-bench.sh <mirethjs> [runs] [<baseline mirethjs>]
# With a baseline host, each run launches both, in turns (which goes first
# alternates from run to run), so that the machine's drift through the
# minutes of a run weighs on both alike; each figure is then given for both.
# Each launch has its own temporary home (storages, caches), removed at the
# end.
set -euo pipefail
host="$(realpath "$1")"
runs="${2:-10}"
baseline=""
if [ -n "${3:-}" ]; then baseline="$(realpath "$3")"; fi
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

now_ms() { local t="$EPOCHREALTIME"; echo "$(( ${t%.*} * 1000 + 10#${t#*.} / 1000 ))"; }

# One launch of program in home: sets stamp (the first frame's wall-clock
# time), kb (the peak resident memory) and launch, or fails.
launch_page() {
  local program="$1" home="$2"
  launch="$(now_ms)"
  out="$(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" TMPDIR="$home" \
             /usr/bin/time -f 'peak-kb %M' "$program" run "$here/page" --frames 60 2>&1)"
  stamp="$(printf '%s\n' "$out" | sed -n 's/.*first-frame \([0-9]*\).*/\1/p' | head -n 1)"
  kb="$(printf '%s\n' "$out" | sed -n 's/^peak-kb \([0-9]*\)$/\1/p' | tail -n 1)"
  if [ -z "$stamp" ] || [ -z "$kb" ]; then
    printf 'run %d (%s): no first frame\n%s\n' "$run" "$program" "$out" >&2
    exit 1
  fi
}

# The figures of each side ("host", "baseline"), a space-separated list each.
declare -A first memory version again

# One run of one side: a first launch in a new home, a second in the same
# home, then --version.
measure() {
  local side="$1" program="$2"
  local home="$scratch/$side-$run"
  mkdir -p "$home"
  launch_page "$program" "$home"
  local firstFrame="$((stamp - launch))" peak="$((kb / 1024))"
  # The same page again in the same home: the driver's shader cache and the
  # font cache the first launch wrote are there, as at a user's every launch
  # after the first.
  launch_page "$program" "$home"
  local againFrame="$((stamp - launch))"
  local start end
  start="$(now_ms)"
  "$program" --version > /dev/null
  end="$(now_ms)"
  first[$side]+="$firstFrame " again[$side]+="$againFrame " memory[$side]+="$peak "
  version[$side]+="$((end - start)) "
  printf 'run %2d%s: first frame %5d ms (again %5d ms), peak resident %4d MB, --version %4d ms\n' \
    "$run" "${baseline:+ $side}" "$firstFrame" "$againFrame" "$peak" "$((end - start))"
}

for ((run = 1; run <= runs; ++run)); do
  if [ -z "$baseline" ]; then
    measure host "$host"
  elif ((run % 2 == 1)); then
    measure baseline "$baseline"
    measure host "$host"
  else
    measure host "$host"
    measure baseline "$baseline"
  fi
done

summary() {
  local name="$1" unit="$2" values="$3"
  tr ' ' '\n' <<< "$values" | sed '/^$/d' | sort -n | awk -v name="$name" -v unit="$unit" \
    '{ v[NR] = $1 } END { printf "%-24s min %5d %s, median %5d %s\n", name, v[1], unit, v[int((NR + 1) / 2)], unit }'
}
for side in baseline host; do
  if [ "$side" = baseline ] && [ -z "$baseline" ]; then continue; fi
  label=""
  if [ -n "$baseline" ]; then label=" ($side)"; fi
  summary "first frame$label" ms "${first[$side]}"
  summary "again$label" ms "${again[$side]}"
  summary "peak resident$label" MB "${memory[$side]}"
  summary "--version$label" ms "${version[$side]}"
done
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
