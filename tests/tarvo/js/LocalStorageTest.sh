#!/usr/bin/env bash
# Local storage across runs of the host: hostile names and values survive a
# restart; a damaged store is kept aside with a warning and the page starts
# empty.
#   LocalStorageTest.sh <mirethjs> <local-storage.js>
set -u
fail() { echo "FAILED: $1"; exit 1; }
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data"
run() { "$1" run "$2" --frames 2 2>&1; }

output="$(run "$1" "$2")"
echo "$output"
grep -qx 'stored 14' <<<"$output" || fail "the first run did not store the items"
store="$(find "$data" -name ls.cdf)"
[ -n "$store" ] || fail "no ls.cdf was written under $data"
[ -z "$(find "$data" -name ls_tmp.cdf)" ] || fail "the temporary file was left behind"

output="$(run "$1" "$2")"
echo "$output"
grep -qx 'restored all' <<<"$output" || fail "the items did not survive a restart"

# A damaged store: kept aside byte for byte, the page starts empty, a warning.
printf 'not a ciphered store' >"$store"
output="$(run "$1" "$2")"
echo "$output"
grep -qx 'stored 14' <<<"$output" || fail "the page did not start with an empty store"
grep -q 'damaged local storage file was kept aside' <<<"$output" || fail "no warning for the damaged store"
aside="$(find "$data" -name 'ls.cdf.corrupt-*')"
[ -n "$aside" ] || fail "the damaged store was not kept aside"
[ "$(cat "$aside")" = 'not a ciphered store' ] || fail "the damaged store was changed"
output="$(run "$1" "$2")"
grep -qx 'restored all' <<<"$output" || fail "the store written after the damaged one does not load"
exit 0
