#!/usr/bin/env bash
# bench/hash/check.sh [--update]: builds the fixed-draw hash harness, runs every setup of manifest.txt and
# compares each line with expected.txt; --update writes the new lines there instead. A change that must keep
# results bit for bit leaves every line as it was; one that changes results names the lines it changes.
set -euo pipefail
here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
"$here/../../setup.sh" fixed_draw_hashes
actual="$(mktemp)"
trap 'rm -f "$actual"' EXIT
"$here/../../build/bench/fixed_draw_hashes" "$here/manifest.txt" >"$actual"
if [ "${1:-}" = "--update" ]; then
  cp "$actual" "$here/expected.txt"
  echo "wrote $here/expected.txt"
elif diff "$here/expected.txt" "$actual"; then
  echo "all $(wc -l <"$actual") setups unchanged"
else
  echo "setups changed (< expected, > now)" >&2
  exit 1
fi
