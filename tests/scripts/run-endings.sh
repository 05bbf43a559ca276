#!/usr/bin/env bash
# Runs one change road with an ending before the service answers. SCRIPT
# (ending_*.script) holds the road in two parts split by a line "#ending":
# the acts, from the app's start signed in as the first demo account, make
# changes with the service paused and leave their screens; the checks, from
# the tab screen of a signed-in account, await the changes' answers
# (`await-changes`) and look at the screens and the service's own word
# (`service-says --expect`). ENDING comes between the two:
#   kill     the app is killed (SIGKILL) while the service is paused
#   term     the app is ended (SIGTERM) while the service is paused
#   switch   the account signs out and the second demo account signs in;
#            the service resumes while it is in use, so the answers come
#            after their account signed out; then the first signs in again
#   timeout  the phone's time-out for a request passes with the service
#            still paused; then the service resumes and the account signs
#            out and in again
# The service resumes, and the checks run in the same run after the account
# signed in again (switch, timeout), then in a new run on the same data
# folder, the app signing in by itself as the phone does at its start (all
# four). Screenshots land in OUT_DIR/NAME-ENDING/{same,again}.
# Usage: run-endings.sh BUILD_DIR SCRIPT OUT_DIR ENDING
set -euo pipefail
source "$(dirname "$0")/await-file.sh"
build=$1 script=$(realpath "$2") out=$3 ending=$4
name=$(basename "${script%.script}")
out=$out/$name-$ending
rm -rf "$out"
mkdir -p "$out/same" "$out/again"
data=$(mktemp -d)
app=
trap 'kill -CONT $service 2>/dev/null; kill $service 2>/dev/null || true; [[ -n $app ]] && kill -KILL $app 2>/dev/null; rm -rf "$data"' EXIT
grep -qx '#ending' "$script" || { echo "FAIL: $script has no #ending line"; exit 1; }
service_args=()
while IFS= read -r arg; do service_args+=("$arg"); done < <(sed -n 's/^#service: *\([^ ]*\) \(.*\)$/\1\n\2/p' "$script")
"$build/testing/service/murrex-service" --seed-demo --data "$data/service" --port-file "$data/service.ports" "${service_args[@]}" &
service=$!
export MURREX_SERVICE_PID=$service
export MURREX_SCRIPT_MARKS=$data/marks
mkdir -p "$MURREX_SCRIPT_MARKS"
await_file "$data/service.ports" "$service"

sed '/^#ending$/,$d' "$script" > "$data/acts.script"
sed '1,/^#ending$/d' "$script" > "$data/checks.script"
# Signs out of whatever account is in use, from any screen, and signs in as $1.
sign_in_as() {
  cat <<STEPS
show "ShowCommenModifyView"
await "退出登录"
tap "退出登录"
await "确定退出登录吗？"
tap "退出"
await "帐号登录"
tap "请输入手机号码"
type "$1"
tap "请输入密码"
type "123456"
tap "登录"
STEPS
}
signed_in() {
  printf 'await-replies\nawait-not "找回密码?" 20\n'
}

first=$data/first.script
cp "$data/acts.script" "$first"
case $ending in
  kill | term)
    # The runner ends the app from outside once the acts are done.
    printf 'mark acted\nawait-mark never-marked 600\n' >> "$first" ;;
  switch)
    { sign_in_as 13800000002
      echo "service resume"
      signed_in
      sign_in_as 13800000001
      signed_in
      cat "$data/checks.script"; } >> "$first" ;;
  timeout)
    # The longest a request of the phone waits for its answer, and a little more.
    { echo "wait 35"
      echo "service resume"
      sign_in_as 13800000001
      signed_in
      cat "$data/checks.script"; } >> "$first" ;;
  *) echo "FAIL: unknown ending $ending"; exit 1 ;;
esac

cd "$out/same"
MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" \
  --account 13800000001 --script "$first" &
app=$!
if [[ $ending == kill || $ending == term ]]; then
  for _ in $(seq 1200); do
    [[ -e $MURREX_SCRIPT_MARKS/acted ]] && break
    kill -0 $app 2>/dev/null || break
    sleep 0.1
  done
  [[ -e $MURREX_SCRIPT_MARKS/acted ]] || { echo "FAIL: the acts did not end"; exit 1; }
  if [[ $ending == kill ]]; then kill -KILL $app; else kill -TERM $app; fi
  status=0
  wait $app || status=$?
  app=
  if [[ $ending == term ]] && ((status >= 128)); then
    echo "FAIL: the app ended by SIGTERM died of signal $((status - 128))"
    exit 1
  fi
  kill -CONT $service
else
  wait $app
  app=
fi

# A new run on the same data folder: the app signs in as it does at the
# phone's start, and the changes it kept are answered.
cd "$out/again"
"$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" --script "$data/checks.script"
