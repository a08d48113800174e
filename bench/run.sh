#!/usr/bin/env bash
# Benchmark: an OL7270 upload of a 256 KiB image through veloxload-cli to
# veloxsim at 57,600 baud.
#   (a) wall time of the data phase / wire time of its bytes at 57,600 baud
#   (b) CPU time of veloxload-cli / its wall time
# The last line prints both ratios. Aims: (a) <= 1.15, (b) <= 0.05.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$ROOT/scripts/setup.sh"
velox_install
velox_build >/dev/null
BUILD="$VELOX_BUILD"
WORK="$BUILD/bench-run"

TYPE=OL7270
IMAGE_SIZE=262144
BAUD=57600
BITS_PER_BYTE=10          # start bit, 8 data bits, stop bit

source "$ROOT/scripts/simulator.sh"

rm -rf "$WORK"
mkdir -p "$WORK"
"$BUILD/tools/veloxload-mkimage" --type "$TYPE" --size "$IMAGE_SIZE" --out "$WORK/$TYPE.BIN" --helpers "$WORK" >/dev/null
cat >"$WORK/VELOXload.Ini" <<EOF
[RS232]
COM=1
[DEVICE]
DEVNAME1=$TYPE,$TYPE.BIN
EOF
export VELOXLOAD_FIXED_CONFIG="$WORK/no-fixed-configuration/VELOXload.Ini"
export VELOXLOAD_FALLBACK_DIR="$WORK/no-fallback-folder"

start_simulator "$BUILD/sim/veloxsim" "$WORK" --type "$TYPE" --verbose --memory-out "$WORK/memory.bin" \
  --expect "$WORK/$TYPE.BIN"

# Every status line with the time it arrived.
stamp_lines() {
  local line
  while IFS= read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done
}

cd "$WORK"
set +e
/usr/bin/time -f 'TIMES %e %U %S' -o "$WORK/times.txt" \
  "$BUILD/cli/veloxload-cli" upload --type "$TYPE" --file "$TYPE.BIN" --port "$PORT" --yes \
  2>"$WORK/cli.err" | stamp_lines >"$WORK/cli.out"
status=${PIPESTATUS[0]}
set -e
stop_simulator
cat "$WORK/cli.out"
if ! grep -q ' Status: Programmierung beendet$' "$WORK/cli.out"; then
  echo "the upload did not finish (exit $status)" >&2
  cat "$WORK/cli.err" "$WORK/sim.err" >&2
  exit 1
fi
if ! cmp -s "$WORK/memory.bin" "$WORK/$TYPE.BIN"; then
  echo "the simulator's memory differs from the image" >&2
  exit 1
fi

t_data_start="$(awk '/ Status: Sende Daten$/ { print $1; exit }' "$WORK/cli.out")"
t_data_end="$(awk '/ Status: Sende Reset-Kommando$/ { print $1; exit }' "$WORK/cli.out")"
read -r _ wall user sys <"$WORK/times.txt"
# Bytes on the wire in the data phase, from the simulator's frame report:
# every data frame and program-block command with the bytes that answered it.
bytes="$(awk '/^veloxsim: (data|program) frame, / {
  n += $4
  for (i = 1; i <= NF; ++i) if ($i == "answered") { for (j = i + 1; j <= NF && $j ~ /^[0-9A-F][0-9A-F]$/; ++j) ++n }
} END { print n + 0 }' "$WORK/sim.err")"
awk -v s="$t_data_start" -v e="$t_data_end" -v bytes="$bytes" -v baud="$BAUD" -v bits="$BITS_PER_BYTE" \
    -v wall="$wall" -v user="$user" -v sys="$sys" 'BEGIN {
  data = e - s
  wire = bytes * bits / baud
  cpu = user + sys
  printf "data phase %.2f s for %d wire bytes (%.2f s at %d baud); veloxload-cli %.2f s wall, %.2f s CPU (user %.2f, sys %.2f)\n", data, bytes, wire, baud, wall, cpu, user, sys
  printf "(a) data phase / wire time = %.3f   (b) CPU / wall = %.4f\n", data / wire, cpu / wall
}'
