#!/usr/bin/env bash
# The main job of ./run.sh (filled in as the roads arrive).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VELOX_BUILD:-$ROOT/build}"
if [ "${1:-}" = gui ]; then
  exec "$BUILD/gui/veloxload"
fi
echo "demo not built yet"
