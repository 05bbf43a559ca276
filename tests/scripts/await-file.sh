# Sourced by the script runners. await_file FILE PID waits until FILE has
# been written (something in it) or the process PID that writes it (the
# service, the decoy) has ended: a start on a loaded machine takes as long
# as it takes; only the writer's end is a fault, and fails the run.
await_file() {
  local file=$1 pid=$2
  until [[ -s "$file" ]]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$(basename "$file") was never written: its writer ended" >&2
      return 1
    fi
    sleep 0.1
  done
}
