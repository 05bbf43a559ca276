#!/usr/bin/env bash
# Runs a switch of account against what a fresh start shows. SCRIPT starts
# signed in as the first demo account, makes that account's own (choices,
# pushed screens) and signs out; the second demo account signs in and the
# script takes screenshots of every screen it means to compare; the first
# account then comes back and finds its own. Then, against the same
# service, a second client signs in as the second demo account on a data
# folder the app has never seen and runs the companion (SCRIPT with
# ".fresh" in place of ".script"), which takes the same screenshots under
# the same names. Every screenshot of the fresh run must equal the one of
# the switched run pixel for pixel, outside the rectangles (in points) of
# the companion's "#mask: X,Y,W,H" lines (the status bar's clock) and
# "#mask NAME.png: X,Y,W,H" lines (a moving part of one screen). Screenshots land in OUT_DIR/NAME/switched and OUT_DIR/NAME/fresh,
# a difference's picture (the differing pixels in magenta) in
# OUT_DIR/NAME/diff. A line "#same: FIRST.png SECOND.png" of SCRIPT asks two
# screenshots of the switched run to be alike the same way (the first
# account's screen before its switch and after it signs in again), outside
# the companion's masks of SECOND.png too. Lines
# "#service: ARG..." of SCRIPT go to the service,
# as run-script.sh does. Usage: run-switch.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$(realpath "$2") out=$3
fresh=${script%.script}.fresh
name=$(basename "${script%.script}")
out=$out/$name
rm -rf "$out"
mkdir -p "$out/switched" "$out/fresh" "$out/diff"
data=$(mktemp -d)
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; rm -rf "$data"' EXIT
service_args=()
while IFS= read -r arg; do service_args+=("$arg"); done < <(sed -n 's/^#service: *\([^ ]*\) \(.*\)$/\1\n\2/p' "$script")
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" "${service_args[@]}" &
service=$!
export MURREX_SERVICE_PID=$service
await_file "$data/service.ports" "$service"
# The switched run: SCRIPT with the companion's steps in place of its
# "#fresh-steps" line.
grep -qx '#fresh-steps' "$script" || { echo "FAIL: $script has no #fresh-steps line"; exit 1; }
sed -e "/^#fresh-steps\$/r $fresh" -e '/^#fresh-steps$/d' "$script" > "$data/switched.script"
# SCRIPT with ".peer" for ".script", when present, is played by a third
# client signed in as the third demo account on a data folder of its own,
# once beside each run (a TrueHeart partner); the clients meet at marks.
# Beside the switched run, the lines of SCRIPT with ".first-peer" for
# ".script", when present, take the place of the companion's
# "#first-peer-steps" line (the first account's partner, before the second
# account's); beside the fresh run that line is left out.
peer=${script%.script}.peer
first_peer=${script%.script}.first-peer
peer_pid=
start_peer() {
  [[ -f $peer ]] || return 0
  export MURREX_SCRIPT_MARKS="$data/marks-$1"
  local steps=$data/peer-$1.script
  if [[ $1 == switched && -f $first_peer ]]; then
    sed -e "/^#first-peer-steps\$/r $first_peer" -e '/^#first-peer-steps$/d' "$peer" > "$steps"
  else
    sed -e '/^#first-peer-steps$/d' "$peer" > "$steps"
  fi
  (cd "$out/$1" && MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/peer-$1" \
    --service "$data/service.ports" --account 13800000003 --script "$steps" > "$data/peer-$1.log" 2>&1) &
  peer_pid=$!
}
end_peer() {
  [[ -n $peer_pid ]] || return 0
  local peer_status=0
  wait $peer_pid || peer_status=$?
  peer_pid=
  sed 's/^/[13800000003] /' "$data/peer-$1.log"
  if (( peer_status != 0 )); then
    echo "FAIL: the third client's script failed beside the $1 run"
    exit 1
  fi
}
# A failed run shows what the third client beside it did (which may have
# ended already, failed: under "set -e" a failed command would end the trap
# there, before the log and the clean-up).
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; if [[ -n $peer_pid ]]; then kill $peer_pid 2>/dev/null || true; wait $peer_pid 2>/dev/null || true; sed "s/^/[13800000003] /" "$data"/peer-*.log 2>/dev/null || true; fi; rm -rf "$data"' EXIT
echo "== the switch: the first account, then the second on the same phone"
start_peer switched
(cd "$out/switched" && MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/switched" \
  --service "$data/service.ports" --account 13800000001 --script "$data/switched.script")
end_peer switched
echo "== a fresh start of the second account"
start_peer fresh
(cd "$out/fresh" && MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/fresh" \
  --service "$data/service.ports" --account 13800000002 --script "$fresh")
end_peer fresh
# "#mask: X,Y,W,H" leaves the rectangle out of every comparison,
# "#mask NAME.png: X,Y,W,H" out of that screenshot's only.
masks=()
while IFS= read -r box; do masks+=("$box"); done < <(sed -n 's/^#mask: *\([0-9.]*,[0-9.]*,[0-9.]*,[0-9.]*\).*$/\1/p' "$fresh")
masks_of() { sed -n "s/^#mask $1: *\([0-9.]*,[0-9.]*,[0-9.]*,[0-9.]*\).*\$/\1/p" "$fresh"; }
status=0
compared=0
for shot in "$out/fresh"/*.png; do
  [[ -e $shot ]] || continue
  file=$(basename "$shot")
  if [[ ! -f "$out/switched/$file" ]]; then
    echo "FAIL: $file: the switched run took no such screenshot"
    status=1
    continue
  fi
  compared=$((compared + 1))
  own=()
  while IFS= read -r box; do own+=("$box"); done < <(masks_of "$file")
  if ! verdict=$("$build/tests/scripts/murrex-pngdiff" "$out/switched/$file" "$shot" --diff "$out/diff/$file" "${masks[@]}" "${own[@]}"); then
    echo "FAIL: $file: after the switch and after a fresh start: $verdict"
    status=1
  fi
done
# "#same: FIRST.png SECOND.png" in SCRIPT: two screenshots of the switched
# run (the first account's screen before and after the second account's
# turn) must be alike too, outside the companion's "#mask:" rectangles and
# its "#mask SECOND.png:" ones.
while read -r first second; do
  compared=$((compared + 1))
  if [[ ! -f "$out/switched/$first" || ! -f "$out/switched/$second" ]]; then
    echo "FAIL: $first, $second: the switched run took no such screenshot"
    status=1
  elif own=() && while IFS= read -r box; do own+=("$box"); done < <(masks_of "$second") \
    && ! verdict=$("$build/tests/scripts/murrex-pngdiff" "$out/switched/$first" "$out/switched/$second" --diff "$out/diff/$second" "${masks[@]}" "${own[@]}"); then
    echo "FAIL: $second: the first account's own after the switch and before it: $verdict"
    status=1
  fi
done < <(sed -n 's/^#same: *\([^ ]*\) \([^ ]*\) *$/\1 \2/p' "$script")
if [[ $compared -eq 0 ]]; then
  echo "FAIL: no screenshot to compare"
  status=1
fi
[[ $status -eq 0 ]] && echo "the switch shows what a fresh start shows: $compared screens alike"
exit $status
