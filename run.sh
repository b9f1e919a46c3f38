#!/usr/bin/env bash
# ./run.sh [GEOMETRY] [INPUT]: set up, build Release and run; without arguments, a bundled example.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
if (($# == 0)); then
  set -- 0D examples/argon_on_copper_0d.toml
fi
exec build/corvane "$@"
