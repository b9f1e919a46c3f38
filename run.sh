#!/usr/bin/env bash
# run.sh [GEOMETRY] [INPUT]: sets up and builds the program, then runs it in the caller's folder, so that
# INPUT is found and the output files land there; without arguments, the bundled 0D example.
set -euo pipefail
root="$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"
"$root/setup.sh" corvane
if (($# == 0)); then
  set -- 0D "$root/examples/argon_on_copper_0d.toml"
fi
exec "$root/build/corvane" "$@"
