#!/usr/bin/env bash
# Installs the Debian packages the project needs and builds it. Sourced by
# run.sh and test.sh; quick when everything is in place.
set -euo pipefail

VELOX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VELOX_BUILD="${VELOX_BUILD:-$VELOX_ROOT/build}"

VELOX_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libusb-1.0-0-dev libcli11-dev libgtest-dev libgmock-dev
  lrzsz stm32flash fonts-dejavu-core time
)

velox_missing_packages() {
  local missing=()
  for p in "${VELOX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]:-}"
}

velox_install() {
  local missing
  missing="$(velox_missing_packages)"
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. As root, run:" >&2
    echo "  apt-get update && apt-get install -y $missing" >&2
    exit 1
  fi
  echo "Installing: $missing"
  export DEBIAN_FRONTEND=noninteractive
  # The package lists of a fresh machine may be empty or stale.
  apt-get update -q
  # shellcheck disable=SC2086
  apt-get install -y -q $missing
}

velox_build() {
  local build_dir="${1:-$VELOX_BUILD}"; shift || true
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$VELOX_ROOT" -B "$build_dir" -G Ninja "$@"
  fi
  cmake --build "$build_dir" -j "$(nproc)"
}
