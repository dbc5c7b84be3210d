#!/usr/bin/env bash
# The cipher tool: a file ciphered and deciphered again is the same, and
# the tool writes nothing on standard output (it runs at every build) and
# nothing on standard error when all goes well.
#   CipherToolTest.sh <mirethjs-cipher>
set -euo pipefail
tool="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/cipher-tool-XXXXXX")"
trap 'rm -rf "$work"' EXIT
printf '<plist version="1.0"><dict><key>a</key><string>b</string></dict></plist>\n' >"$work/plain"
"$tool" cipher "$work/plain" "$work/ciphered" >"$work/out1" 2>"$work/err1"
"$tool" decipher "$work/ciphered" "$work/back" >"$work/out2" 2>"$work/err2"
cmp -s "$work/plain" "$work/back" || { echo "the deciphered file differs"; exit 1; }
cmp -s "$work/plain" "$work/ciphered" && { echo "the ciphered file is the plain one"; exit 1; }
for stream in out1 err1 out2 err2; do
  if [ -s "$work/$stream" ]; then
    echo "the tool wrote to $stream:"
    cat "$work/$stream"
    exit 1
  fi
done
