#!/usr/bin/env bash
# Runs one driver script with the service gone: the application first signs
# in as the first demo account against a fresh murrex-service and keeps what
# it downloads (roster, groups), then the service stops and the application
# starts again on that data folder with nothing to reach; SCRIPT drives that
# second, offline start. Usage: run-offline.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$2 out=$3
mkdir -p "$out"
data=$(mktemp -d)
trap 'kill $service 2>/dev/null || true; rm -rf "$data"' EXIT
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" &
service=$!
await_file "$data/service.ports" "$service"
if [[ -f "${script%.script}.vcf" ]]; then
  mkdir -p -m 700 "$data/client/AddressBook"
  cp "${script%.script}.vcf" "$data/client/AddressBook/AddressBook.vcf"
fi
# Online: sign in and wait until the roster is downloaded and stored.
printf 'show FriendsView 1\nawait "小红" 10\n' > "$data/online.script"
MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" \
  --account 13800000001 --script "$data/online.script" >/dev/null
kill "$service"
wait "$service" 2>/dev/null || true
# Offline: the same data folder, the service's ports lead nowhere now.
cd "$out"
"$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" --script "$script"
