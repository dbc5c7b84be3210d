# shellcheck shell=bash
# Headless Chromium for the benchmarks' side-by-side runs; sourced by
# bench/canvas/compare.sh and bench/webgl/compare.sh.
#   chromium_setup <drawing flags...>   CHROMIUM (empty when "none" or not
#                                       installed), CHROMIUM_TIMEOUT and
#                                       CHROMIUM_FLAGS
#   chromium_document <file> <script path...>
#                                       a document that loads the scripts
#                                       in order and closes the browser once
#                                       they have run
#   run_chromium <folder> <document>    runs the document on $CORES and
#                                       prints what the page logged, one
#                                       line per console message
# Each run starts a fresh browser with its own profile folder (made in
# folder, removed afterwards). As root Chromium starts only without its
# sandbox: the benchmarks give it their own local pages and nothing else.

chromium_setup() {
  CHROMIUM="${CHROMIUM-chromium}"
  if [ "$CHROMIUM" = none ] || ! command -v "$CHROMIUM" > /dev/null 2>&1; then CHROMIUM=""; fi
  CHROMIUM_TIMEOUT="${CHROMIUM_TIMEOUT:-900}"
  CHROMIUM_FLAGS=(--headless "$@" --no-first-run --disable-extensions --disable-background-networking
    --disable-component-update --disable-sync --mute-audio --enable-logging=stderr --v=0)
  if [ "$(id -u)" = 0 ]; then CHROMIUM_FLAGS+=(--no-sandbox); fi
}

chromium_document() {
  local file="$1" script
  shift
  {
    printf '<!doctype html>\n<meta charset="utf-8">\n<body>\n'
    for script in "$@"; do printf '<script src="file://%s"></script>\n' "$script"; done
    printf '<script>setTimeout(function () { window.close(); }, 0);</script>\n</body>\n'
  } > "$file"
}

run_chromium() {
  local folder="$1" document="$2" profile
  profile="$(mktemp -d -p "$folder")"
  DBUS_SESSION_BUS_ADDRESS=disabled: timeout "$CHROMIUM_TIMEOUT" taskset -c "$CORES" "$CHROMIUM" \
    "${CHROMIUM_FLAGS[@]}" --user-data-dir="$profile" "file://$document" 2>&1 > /dev/null |
    sed -n 's/^.*:INFO:CONSOLE[^]]*\] "\(.*\)", source: .*$/\1/p' || true
  rm -rf "$profile"
}
