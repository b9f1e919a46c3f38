#!/usr/bin/env bash
# bench/hash/compare.sh HARNESS [--update]: runs the built fixed-draw hash harness on every setup of
# manifest.txt and compares each line with expected.txt, printing the difference and failing when a line
# changed; --update writes the new lines there instead. check.sh builds the harness first; the test suite
# runs this on the harness of its build.
set -euo pipefail
here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
harness="$1"
actual="$(mktemp)"
trap 'rm -f "$actual"' EXIT
"$harness" "$here/manifest.txt" >"$actual"
if [ "${2:-}" = "--update" ]; then
  cp "$actual" "$here/expected.txt"
  echo "wrote $here/expected.txt"
elif diff "$here/expected.txt" "$actual"; then
  echo "all $(wc -l <"$actual") setups unchanged"
else
  echo "setups changed (< expected, > now)" >&2
  exit 1
fi
