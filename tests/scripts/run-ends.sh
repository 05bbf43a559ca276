#!/usr/bin/env bash
# Ends the application at one step of a step list (tests/scripts/ends/
# NAME.steps, a driver script) and checks how it left: the first N steps
# (command lines; comments and `allow` lines are kept and count none) run
# signed in as the first demo account against a fresh murrex-service, then
# the application is ended WAY: "term" sends it SIGTERM from here while it
# waits after step N, "window" closes its window as the user would (the
# driver's `close-window`: the quit the window's event pump delivers). A
# NAME.peer beside the list runs whole as the second demo account and is
# ended by SIGTERM as soon as the first has ended. Each client runs with
# glibc's heap checks (MALLOC_CHECK_=3 through libc_malloc_debug, and
# MALLOC_PERTURB_: freed memory overwritten, so a use after free reads
# garbage). The run fails on a crash (a death by a signal), a sanitizer or
# heap report, a run whose end failed (exit status 3, "the root screen
# outlived the run" logged), a script that failed other than by being
# ended, and a file left half-written in either data folder
# (murrex-datacheck).
# Usage: run-ends.sh BUILD_DIR STEPS N WAY
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 steps=$2 n=$3 way=$4
peer=${steps%.steps}.peer
data=$(mktemp -d)
first= second=
trap 'kill -CONT $service 2>/dev/null || true; kill $service $first $second 2>/dev/null || true; rm -rf "$data"' EXIT
export MURREX_SCRIPT_MARKS="$data/marks"
mkdir -p "$MURREX_SCRIPT_MARKS"
# The first N steps, then the end.
awk -v n="$n" '
  /^[ \t]*(#|$)/ || /^[ \t]*allow[ \t]/ { print; next }
  { if (++steps > n) exit; print }' "$steps" > "$data/first.script"
if (( $(grep -cvE '^[[:space:]]*(#|$|allow[[:space:]])' "$data/first.script") != n )); then
  echo "$steps has fewer than $n steps"
  exit 2
fi
case $way in
  term) printf 'mark murrex-ends-here\nwait 60\n' >> "$data/first.script" ;;
  window) printf 'close-window\n' >> "$data/first.script" ;;
  *) echo "the way to end is term or window"; exit 2 ;;
esac
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" > "$data/service.log" 2>&1 &
service=$!
export MURREX_SERVICE_PID=$service
await_file "$data/service.ports" "$service"
heap_checks=(MALLOC_CHECK_=3 MALLOC_PERTURB_=165 LD_PRELOAD=libc_malloc_debug.so.0)
cd "$data"
if [[ -f $peer ]]; then
  env "${heap_checks[@]}" MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/second" \
    --service "$data/service.ports" --account 13800000002 --script "$peer" > "$data/second.log" 2>&1 &
  second=$!
fi
env "${heap_checks[@]}" MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/first" \
  --service "$data/service.ports" --account 13800000001 --script "$data/first.script" > "$data/first.log" 2>&1 &
first=$!
if [[ $way == term ]]; then
  while kill -0 "$first" 2>/dev/null && [[ ! -e $MURREX_SCRIPT_MARKS/murrex-ends-here ]]; do sleep 0.02; done
  kill -TERM "$first" 2>/dev/null || true
fi
first_status=0
wait "$first" || first_status=$?
first=
second_status=0
if [[ -n $second ]]; then
  kill -TERM "$second" 2>/dev/null || true
  wait "$second" || second_status=$?
  second=
fi
kill -CONT "$service" 2>/dev/null || true

failed=0
# CLIENT STATUS EXPECTED-STATUSES: how the client left.
judge() {
  local who=$1 status=$2 log=$3 data_dir=$4
  shift 4
  if (( status >= 128 )); then
    echo "$who died of signal $((status - 128))"
    failed=1
  elif [[ " $* " != *" $status "* ]]; then
    echo "$who exited $status"
    failed=1
  fi
  # The peer's script may have been anywhere; the first's ran whole to its end.
  if [[ $who == "the first client" ]] && (( status == 1 )) && ! grep -q 'stopped: the application is leaving$' "$log"; then
    echo "$who's script failed before its end"
    failed=1
  fi
  # The run's end failed: something kept for the program held the root
  # screen (or the run's work went on past its end), which the program
  # logs and answers with its own exit status.
  if grep -q 'the root screen outlived the run' "$log"; then
    echo "$who's root screen outlived the run"
    failed=1
  fi
  if grep -qE 'AddressSanitizer|LeakSanitizer|ThreadSanitizer|UndefinedBehaviorSanitizer|runtime error:|malloc\(\)|free\(\)|double free|corrupted|malloc_consolidate|stack smashing|Segmentation fault' "$log"; then
    echo "$who's output has a sanitizer or heap report"
    failed=1
  fi
  if [[ -d $data_dir ]] && ! "$build/tests/scripts/murrex-datacheck" "$data_dir" > "$data/check.txt"; then
    echo "$who left files half-written:"
    sed 's/^/  /' "$data/check.txt"
    failed=1
  fi
}
# Ended by SIGTERM, the first client's script stops in its wait (exit 0,
# or 1 when it was told so between two lines); its window closed, the
# script ends there (exit 0).
if [[ $way == term ]]; then judge "the first client" "$first_status" "$data/first.log" "$data/first" 0 1; else
  judge "the first client" "$first_status" "$data/first.log" "$data/first" 0; fi
if [[ -f $peer ]]; then
  judge "the second client" "$second_status" "$data/second.log" "$data/second" 0 1
fi
if (( failed )); then
  echo "---- the first client ($(basename "$steps") to step $n, ended by $way):"
  cat "$data/first.script" | grep -vE '^[[:space:]]*#' | tail -3
  tail -40 "$data/first.log"
  if [[ -f $peer ]]; then echo "---- the second client:"; tail -20 "$data/second.log"; fi
fi
exit $failed
