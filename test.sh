#!/usr/bin/env bash
# test.sh: sets up, builds everything and runs the whole test suite, from any folder.
set -euo pipefail
root="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
"$root/setup.sh"
ctest --test-dir "$root/build" --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}"
