#!/usr/bin/env bash
# Runs one driver script against a fresh murrex-service, signed in as the
# first demo account, in a data folder of its own; screenshots land in
# OUT_DIR. Lines "#service: ARG..." of the script are handed to the service
# (e.g. "#service: --talk 13800000002:13800000001:hello" for a waiting
# message). Lines "#client: NAME=VALUE" set the application's environment
# (e.g. "#client: MURREX_LOCATION=22.54,114.05" for the device's position).
# A line "#decoy: WHY" starts a host nobody may ask (murrex-decoy), whose
# address replaces "@DECOY@" in the "#service:" lines; the run fails when
# anybody connects to it.
# Usage: run-script.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$2 out=$3
mkdir -p "$out"
data=$(mktemp -d)
service= decoy=
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; { [[ -z $decoy ]] || kill $decoy 2>/dev/null || true; }; rm -rf "$data"' EXIT
decoy_address=
if grep -q '^#decoy:' "$script"; then
  "$build/tests/scripts/murrex-decoy" "$data/decoy.port" "$data/decoy.log" &
  decoy=$!
  await_file "$data/decoy.port" "$decoy"
  decoy_address="http://127.0.0.1:$(cat "$data/decoy.port")"
fi
# $MURREX_SERVICE_ARGS adds options of the run's own (the reply shuffle of
# the *_shuffled tests: "--reply-delay 500 --reply-seed N").
read -r -a service_args <<< "${MURREX_SERVICE_ARGS:-}"
while IFS= read -r arg; do service_args+=("${arg//@DECOY@/$decoy_address}"); done < <(sed -n 's/^#service: *\([^ ]*\) \(.*\)$/\1\n\2/p' "$script")
# The service and the app share one configuration file, as scripts/run has
# them (the service's --review names a review account there).
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" \
  --config "$data/client/service-config.json" "${service_args[@]}" &
service=$!
# A script pauses and resumes the service (`service pause|resume`) by its id.
export MURREX_SERVICE_PID=$service
await_file "$data/service.ports" "$service"
# A script's address book: SCRIPT with ".vcf" for ".script", when present.
if [[ -f "${script%.script}.vcf" ]]; then
  mkdir -p -m 700 "$data/client/AddressBook"
  cp "${script%.script}.vcf" "$data/client/AddressBook/AddressBook.vcf"
fi
client_env=()
while IFS= read -r setting; do client_env+=("$setting"); done < <(sed -n 's/^#client: *\([A-Z_][A-Z0-9_]*=.*\)$/\1/p' "$script")
cd "$out"
status=0
env "${client_env[@]}" MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" \
  --account 13800000001 --script "$script" || status=$?
if [[ -n $decoy && -s "$data/decoy.log" ]]; then
  echo "the host nobody may ask was asked:"
  cat "$data/decoy.log"
  status=1
fi
exit $status
