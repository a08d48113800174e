#!/usr/bin/env bash
# Starting and stopping veloxsim from a script (sourced by demo.sh and the
# benchmark). After start_simulator, PORT names the pseudo-terminal it serves.
SIM_START_LIMIT=10   # seconds for the simulator to name its port
SIM_PID=""
PORT=""

stop_simulator() {
  if [ -n "$SIM_PID" ] && kill -0 "$SIM_PID" 2>/dev/null; then
    kill -TERM "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  SIM_PID=""
}

# start_simulator SIM FOLDER ARGS...: runs SIM ARGS with its output in
# FOLDER/sim.out and FOLDER/sim.err and waits until it names its port.
start_simulator() {
  local sim="$1" folder="$2"
  shift 2
  "$sim" "$@" >"$folder/sim.out" 2>"$folder/sim.err" &
  SIM_PID=$!
  PORT=""
  local waited=0
  while [ -z "$PORT" ]; do
    PORT="$(grep -o -m1 '/dev/pts/[0-9]*' "$folder/sim.out" 2>/dev/null || true)"
    [ -n "$PORT" ] && break
    if ! kill -0 "$SIM_PID" 2>/dev/null || [ "$waited" -ge $((SIM_START_LIMIT * 10)) ]; then
      echo "the simulator did not start:" >&2
      cat "$folder/sim.err" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

trap stop_simulator EXIT
trap 'stop_simulator; exit 130' INT
trap 'stop_simulator; exit 143' TERM
