#!/usr/bin/env bash
# Runs one driver script on a data folder whose store was damaged on one
# page while the application was away: a first run signs in as the first
# demo account against a fresh murrex-service and stores the 40 messages
# the second demo account left waiting, and ends; then one page of the
# messages' table in its "murrex.sqlite3" is overwritten with noise and the
# mark of its clean close removed (as after a crash), and SCRIPT drives the
# next start on that folder, against the same service. Screenshots land in
# OUT_DIR. Usage: run-damaged-store.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$2 out=$3
mkdir -p "$out"
data=$(mktemp -d)
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; rm -rf "$data"' EXIT
talks=()
for n in $(seq 40); do
  talks+=(--talk "13800000002:13800000001:第${n}条：周末的安排我再想一想，晚上给你回个电话，记得带上那本书")
done
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" "${talks[@]}" &
service=$!
export MURREX_SERVICE_PID=$service
await_file "$data/service.ports" "$service"
# The first run: every message received and stored (the conversation's
# row shows the last one).
printf 'tap 96,544\nawait "第40条" 15\n' > "$data/first.script"
MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" \
  --account 13800000001 --script "$data/first.script" > "$data/first.log" 2>&1 || { cat "$data/first.log"; exit 1; }
store="$data/client/13800000001/murrex.sqlite3"
stored=$(sqlite3 -readonly "$store" "SELECT count(*) FROM TALKMSG;")
# The first page of the messages (the oldest ones).
page=$(sqlite3 -readonly "$store" "SELECT pageno FROM dbstat WHERE name='TALKMSG' AND pagetype='leaf' ORDER BY pageno LIMIT 1;")
size=$(sqlite3 -readonly "$store" "PRAGMA page_size;")
head -c "$size" /dev/zero | tr '\0' '\245' | dd of="$store" bs="$size" seek=$((page - 1)) conv=notrunc status=none
rm -f "$store.closed"
echo "the store held $stored messages; page $page of the messages damaged"
cd "$out"
MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" \
  --account 13800000001 --script "$script"
