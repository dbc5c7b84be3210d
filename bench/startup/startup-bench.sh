#!/usr/bin/env bash
# Start-up of the host, run after run: the time from launching
# "mirethjs run page/ --frames 60" to the page's first frame (the wall-clock
# time the page logs in it, less the launch time), the same for a second
# launch with the caches the first one wrote, the first run's peak resident
# memory, and the time "mirethjs --version" takes. Prints each run, then the
# minimum and the median of each figure (the minimum is the figure of a
# quiet moment on a shared machine).
#   bench/startup/startup-bench.sh <mirethjs> [runs]
# Each run has its own temporary home (storages, caches), removed at the end.
set -euo pipefail
host="$(realpath "$1")"
runs="${2:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

now_ms() { local t="$EPOCHREALTIME"; echo "$(( ${t%.*} * 1000 + 10#${t#*.} / 1000 ))"; }

# One launch in home: sets stamp (the first frame's wall-clock time) and kb
# (the peak resident memory), or fails.
launch_page() {
  local home="$1"
  launch="$(now_ms)"
  out="$(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" TMPDIR="$home" \
             /usr/bin/time -f 'peak-kb %M' "$host" run "$here/page" --frames 60 2>&1)"
  stamp="$(printf '%s\n' "$out" | sed -n 's/.*first-frame \([0-9]*\).*/\1/p' | head -n 1)"
  kb="$(printf '%s\n' "$out" | sed -n 's/^peak-kb \([0-9]*\)$/\1/p' | tail -n 1)"
  if [ -z "$stamp" ] || [ -z "$kb" ]; then
    printf 'run %d: no first frame\n%s\n' "$run" "$out" >&2
    exit 1
  fi
}

first=() memory=() version=() again=()
for ((run = 1; run <= runs; ++run)); do
  home="$scratch/home-$run"
  mkdir -p "$home"
  launch_page "$home"
  first+=("$((stamp - launch))") memory+=("$((kb / 1024))")
  # The same page again in the same home: the driver's shader cache and the
  # font cache the first launch wrote are there, as at a user's every launch
  # after the first.
  launch_page "$home"
  again+=("$((stamp - launch))")
  start="$(now_ms)"
  "$host" --version > /dev/null
  end="$(now_ms)"
  version+=("$((end - start))")
  printf 'run %2d: first frame %5d ms (again %5d ms), peak resident %4d MB, --version %4d ms\n' \
    "$run" "${first[-1]}" "${again[-1]}" "${memory[-1]}" "${version[-1]}"
done

summary() {
  local name="$1" unit="$2"
  shift 2
  sort -n <<< "$(printf '%s\n' "$@")" | awk -v name="$name" -v unit="$unit" \
    '{ v[NR] = $1 } END { printf "%-15s min %5d %s, median %5d %s\n", name, v[1], unit, v[int((NR + 1) / 2)], unit }'
}
summary "first frame" ms "${first[@]}"
summary "again" ms "${again[@]}"
summary "peak resident" MB "${memory[@]}"
summary "--version" ms "${version[@]}"
printf 'load average: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
