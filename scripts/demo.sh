#!/usr/bin/env bash
# The main job of ./run.sh: an OL7270 upload to a simulated instrument.
#   demo.sh        make sample files, start the simulator, upload with veloxload-cli
#   demo.sh gui    the same folder and simulator, with the dialog window instead
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${VELOX_BUILD:-$ROOT/build}"
DEMO="$BUILD/demo"
TYPE=OL7270
IMAGE_SIZE=65536

MKIMAGE="$BUILD/tools/veloxload-mkimage"
SIM="$BUILD/sim/veloxsim"
CLI="$BUILD/cli/veloxload-cli"
GUI="$BUILD/gui/veloxload"

source "$ROOT/scripts/simulator.sh"

# Sample image, helper files and a configuration of their own, so that
# nothing of the machine's configuration takes part.
prepare_folder() {
  rm -rf "$DEMO"
  mkdir -p "$DEMO"
  "$MKIMAGE" --type "$TYPE" --size "$IMAGE_SIZE" --version 2.10 --out "$DEMO/$TYPE.BIN" --helpers "$DEMO" >/dev/null
  "$MKIMAGE" --type DA6140 --size "$IMAGE_SIZE" --out "$DEMO/DA6140.BIN" --helpers "$DEMO" >/dev/null
  "$MKIMAGE" --type OL9380_SUB --size "$IMAGE_SIZE" --out "$DEMO/OL9380_SUB.BIN" --helpers "$DEMO" >/dev/null
}

write_configuration() {
  local port="$1"
  cat >"$DEMO/VELOXload.Ini" <<EOF
[RS232]
COM=1
DEMO=DEMO
[PORTS]
COM1=$port
[COUNTRY]
LANGUAGE=DEUTSCH
[DEVICE]
DEVNAME1=$TYPE,$TYPE.BIN
DEVNAME2=DA6140,DA6140.BIN
DEVNAME3=OL9380_SUB,OL9380_SUB.BIN
EOF
}


export VELOXLOAD_FIXED_CONFIG="$DEMO/no-fixed-configuration/VELOXload.Ini"
export VELOXLOAD_FALLBACK_DIR="$DEMO/no-fallback-folder"

prepare_folder
start_simulator "$SIM" "$DEMO" --type "$TYPE" --memory-out "$DEMO/memory.bin" --expect "$DEMO/$TYPE.BIN"
write_configuration "$PORT"

if [ "${1:-}" = gui ]; then
  if [ ! -x "$GUI" ]; then
    echo "the window is not built ($GUI); build with -DVELOX_GUI=ON" >&2
    exit 1
  fi
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "no display to open the window on: start it from a desktop session, or serve it" >&2
    echo "to a VNC viewer with QT_QPA_PLATFORM=vnc ./run.sh gui (port 5900)" >&2
    exit 1
  fi
  echo "Simulated $TYPE on $PORT (interface COM1 in the dialog); working folder $DEMO"
  cd "$DEMO"
  "$GUI" || true
  exit 0
fi

echo "== veloxload-cli upload --type $TYPE --file $TYPE.BIN --port $PORT"
cd "$DEMO"
status=0
"$CLI" upload --type "$TYPE" --file "$TYPE.BIN" --port "$PORT" --yes || status=$?
stop_simulator
echo "== simulator"
tail -n +2 "$DEMO/sim.out"
if [ "$status" -ne 0 ]; then
  echo "upload failed (exit $status)" >&2
  cat "$DEMO/sim.err" >&2
  exit "$status"
fi
if cmp -s "$DEMO/memory.bin" "$DEMO/$TYPE.BIN"; then
  echo "== the instrument's memory equals $TYPE.BIN ($(stat -c %s "$DEMO/$TYPE.BIN") bytes)"
else
  echo "the instrument's memory differs from $TYPE.BIN" >&2
  exit 1
fi
