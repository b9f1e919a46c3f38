#!/usr/bin/env bash
# bench/hash/check.sh [--update]: builds the fixed-draw hash harness, runs every setup of manifest.txt and
# compares each line with expected.txt; --update writes the new lines there instead. A change that must keep
# results bit for bit leaves every line as it was; one that changes results names the lines it changes.
set -euo pipefail
here="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
"$here/../../setup.sh" fixed_draw_hashes
"$here/compare.sh" "$here/../../build/bench/fixed_draw_hashes" "$@"
