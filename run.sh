#!/usr/bin/env bash
# Sets up, builds and runs VELOXload.
#   ./run.sh        demo: upload to a simulated instrument
#   ./run.sh gui    open the dialog
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
velox_install
velox_build
exec "$VELOX_ROOT/scripts/demo.sh" "$@"
