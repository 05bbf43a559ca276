#!/usr/bin/env bash
# Runs a driver script as the first demo account while a second client,
# signed in as the second demo account, runs the script's companion
# (SCRIPT with ".peer" in place of ".script") against the same fresh
# murrex-service. Both write screenshots to OUT_DIR; the run fails when
# either script fails. Lines "#service: ARG..." of the script are handed to
# the service, as run-script.sh does; SCRIPT with ".vcf" for ".script" is
# the first client's address book. A script with a line "#decoy: WHY"
# gets a host of the peer's own (murrex-decoy): "@DECOY@" in the peer's
# script becomes its address, and the run fails when anybody connected to
# it. A line "#network: KIND" of either script sets that client's network
# ($MURREX_NETWORK: wifi, 2g, 3g, 4g, none). Each client's sounds go to
# WAV files in a folder of its own ($MURREX_SOUND_DIR), at the speaker's
# pace. Usage: run-two-clients.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$2 out=$3
peer=${script%.script}.peer
mkdir -p "$out"
data=$(mktemp -d)
decoy=
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; kill $second 2>/dev/null || true; { [[ -z $decoy ]] || kill $decoy 2>/dev/null || true; }; rm -rf "$data"' EXIT
# $MURREX_SERVICE_ARGS adds options of the run's own (the reply shuffle of
# the *_shuffled tests: "--reply-delay 500 --reply-seed N").
read -r -a service_args <<< "${MURREX_SERVICE_ARGS:-}"
while IFS= read -r arg; do service_args+=("$arg"); done < <(sed -n 's/^#service: *\([^ ]*\) \(.*\)$/\1\n\2/p' "$script")
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" "${service_args[@]}" &
service=$!
# A script pauses and resumes the service (`service pause|resume`) by its id.
export MURREX_SERVICE_PID=$service
await_file "$data/service.ports" "$service"
# The first client's address book: SCRIPT with ".vcf" for ".script", when present.
if [[ -f "${script%.script}.vcf" ]]; then
  mkdir -p -m 700 "$data/first" "$data/first/AddressBook"
  cp "${script%.script}.vcf" "$data/first/AddressBook/AddressBook.vcf"
fi
# The two scripts meet at marks ("mark NAME", "await-mark NAME") in here.
export MURREX_SCRIPT_MARKS="$data/marks"
if grep -q '^#decoy:' "$script"; then
  "$build/tests/scripts/murrex-decoy" "$data/decoy.port" "$data/decoy.log" &
  decoy=$!
  await_file "$data/decoy.port" "$decoy"
  sed "s|@DECOY@|http://127.0.0.1:$(cat "$data/decoy.port")|g" "$peer" > "$data/peer.peer"
  peer=$data/peer.peer
fi
network_of() { sed -n 's/^#network: *\([a-z0-9]*\).*$/\1/p' "$1" | head -1; }
cd "$out"
MURREX_NETWORK=$(network_of "$peer") MURREX_SOUND_DIR="$data/second-sounds" MURREX_PASSWORD=123456 \
  "$build/app/murrex" --headless --data "$data/second" --service "$data/service.ports" \
  --account 13800000002 --script "$peer" > "$data/second.log" 2>&1 &
second=$!
status=0
MURREX_NETWORK=$(network_of "$script") MURREX_SOUND_DIR="$data/first-sounds" MURREX_PASSWORD=123456 \
  "$build/app/murrex" --headless --data "$data/first" --service "$data/service.ports" \
  --account 13800000001 --script "$script" || status=$?
second_status=0
wait $second || second_status=$?
sed 's/^/[13800000002] /' "$data/second.log"
if (( second_status != 0 )); then
  echo "the second client's script failed"
  status=1
fi
if [[ -n $decoy && -s "$data/decoy.log" ]]; then
  echo "the peer's own host was asked:"
  cat "$data/decoy.log"
  status=1
fi
exit $status
