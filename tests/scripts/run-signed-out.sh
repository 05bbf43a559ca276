#!/usr/bin/env bash
# Runs one driver script against a fresh murrex-service that sends the code
# 123456 for every verification, with the application starting signed out
# in a data folder of its own; screenshots land in OUT_DIR. Lines
# "#service: ARG..." of the script are handed to the service, as in
# run-script.sh. Usage: run-signed-out.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$2 out=$3
mkdir -p "$out"
data=$(mktemp -d)
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; rm -rf "$data"' EXIT
service_args=()
while IFS= read -r arg; do service_args+=("$arg"); done < <(sed -n 's/^#service: *\([^ ]*\) \(.*\)$/\1\n\2/p' "$script")
"$build/testing/service/murrex-service" --seed-demo --code 123456 --data "$data/service" \
  --port-file "$data/service.ports" "${service_args[@]}" > "$data/service.log" &
service=$!
# A script pauses and resumes the service (`service pause|resume`) by its id.
export MURREX_SERVICE_PID=$service
await_file "$data/service.ports" "$service"
cd "$out"
"$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" --script "$script"
