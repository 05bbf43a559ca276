#!/usr/bin/env bash
# Runs one driver script through scripts/run, as the README's command runs
# the app: on a data folder the app has never seen ($MURREX_HOME), the
# stand-in service's folder and ports file where scripts/run keeps them.
# A readme_again_*.script runs on the data folder of an earlier signed-in
# run of scripts/run, against the service started again after it lost its
# address (its remembered ports), so that it listens on other ports than
# the ones the app stored; a NAME.first beside it adds its lines to that
# first run. Screenshots land in OUT_DIR.
# Usage: run-readme.sh BUILD_DIR SCRIPT OUT_DIR
set -euo pipefail
build=$1 script=$(realpath "$2") out=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MURREX_HOME="$work/home" MURREX_BUILD_DIR="$build" MURREX_SKIP_BUILD=1
im_port() { grep -o '"im_tcp":[0-9]*' "$MURREX_HOME-service.ports" | cut -d: -f2; }
if [[ $(basename "$script") == readme_again_* ]]; then
  # The first run: signed in, its friends listed; then what SCRIPT with
  # ".first" for ".script" does, when present.
  printf 'show FriendsView 1\nawait "小红" 10\n' > "$work/first.script"
  if [[ -f "${script%.script}.first" ]]; then cat "${script%.script}.first" >> "$work/first.script"; fi
  (cd "$work" && "$root/scripts/run" --script "$work/first.script" > "$work/first.log" 2>&1) || { cat "$work/first.log"; exit 1; }
  before=$(im_port)
  rm "$MURREX_HOME-service/ports.json"
fi
cd "$out"
status=0
"$root/scripts/run" --script "$script" || status=$?
if [[ -n ${before:-} ]]; then
  echo "the service's IM port: $before, then $(im_port)"
fi
exit $status
