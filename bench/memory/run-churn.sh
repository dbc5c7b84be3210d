#!/usr/bin/env bash
# Plays a page of this folder headless for N frames (20000 by default: about
# six minutes at 60 frames a second) and prints, every 1000 frames, the
# page's line with the host's resident memory at that moment. Memory must
# level off after the first few thousand frames: growth under 1 MB per 1000
# frames. The page is page/ (images, requests and elements made and
# dropped) unless another is named (sources/: images of new sources).
#   bench/memory/run-churn.sh <mirethjs> [frames] [page]
set -euo pipefail
host="$1"
frames="${2:-20000}"
page="${3:-page}"
here="$(cd "$(dirname "$0")" && pwd)"
fifo="$(mktemp -u)"
mkfifo "$fifo"
trap 'rm -f "$fifo"' EXIT
"$host" run "$here/$page" --frames "$frames" >"$fifo" &
pid=$!
while IFS= read -r line; do
  rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)"
  printf '%s rss %d MB\n' "$line" "$((rss / 1024))"
done <"$fifo"
wait "$pid"
