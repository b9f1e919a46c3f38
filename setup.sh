#!/usr/bin/env bash
# ./setup.sh [TARGET...]: installs what the build needs and is missing (Debian 12), then configures and builds
# Release in build/ beside this script: the given targets, or everything. The build prints nothing unless it
# fails; then it prints its output and stops with its status.
set -euo pipefail
cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

packages=(g++ cmake make libeigen3-dev libtomlplusplus-dev libcgal-dev libfmt-dev libgtest-dev libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
quietly() {
  "$@" >"$log" 2>&1 && return
  local status=$?
  cat "$log" >&2
  exit "$status"
}

[ -f build/CMakeCache.txt ] || echo "Building Corvane in $PWD/build; the first build can take minutes." >&2
quietly cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
targets=()
(($#)) && targets=(--target "$@")
quietly cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
