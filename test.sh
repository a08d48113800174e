#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   ./test.sh               the whole suite (extra arguments go to ctest)
#   ./test.sh --sanitize    the same suite built with address and undefined-behaviour sanitizers
set -euo pipefail
cmake_options=()
if [ "${1:-}" = --sanitize ]; then
  shift
  export VELOX_BUILD="$(cd "$(dirname "$0")" && pwd)/build-asan"
  cmake_options=(-DVELOX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
source "$(dirname "$0")/scripts/setup.sh"
velox_install
velox_build "$VELOX_BUILD" "${cmake_options[@]}"
cd "$VELOX_BUILD"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" "$@"
