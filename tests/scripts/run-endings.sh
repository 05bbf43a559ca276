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
#            the service resumes, and every answer comes while the second
#            one signs in and is in use (awaited: `await-changes`); then the
#            first signs in again, and its sign-in keeps what the service
#            took with no request: the run fails when it sends a change
#            again that had its answer (the app's own log tells both)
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
trap 'kill -CONT $service 2>/dev/null || true; kill $service 2>/dev/null || true; { [[ -z $app ]] || kill -KILL $app 2>/dev/null || true; }; rm -rf "$data"' EXIT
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
    # The second account's sign-in waits behind the first one's changes,
    # held by the paused service: their answers come as it signs in, the
    # last ones once it is in use, and every one before the first account
    # signs in again.
    { sign_in_as 13800000002
      echo "service resume"
      signed_in
      echo "await-changes"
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
# The app's own word on what it sent again and what had no answer, kept
# aside (its other lines are shown once it ends).
log=$out/same/app.log
MURREX_LOG=info MURREX_PASSWORD=123456 "$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" \
  --account 13800000001 --script "$first" 2> "$log" &
app=$!
show_log() { grep -v '^\[info\] ' "$log" >&2 || true; }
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
  show_log
  if [[ $ending == term ]] && ((status >= 128)); then
    echo "FAIL: the app ended by SIGTERM died of signal $((status - 128))"
    exit 1
  fi
  kill -CONT $service
else
  status=0
  wait $app || status=$?
  app=
  show_log
  ((status == 0)) || exit $status
fi
if [[ $ending == switch ]]; then
  # Only a change whose answer did not come (a time-out of the phone on a
  # loaded machine) goes out again; one the service took is kept at the
  # sign-in with no request.
  sent_again=$(grep -c 'sending again the waiting change' "$log" || true)
  unanswered=$(grep -c 'no answer to the change' "$log" || true)
  if ((sent_again > unanswered)); then
    echo "FAIL: $sent_again changes were sent again at the sign-in, $unanswered of them with no answer before:"
    grep -E 'sending again the waiting change|no answer to the change|kept in its log' "$log"
    exit 1
  fi
fi

# A new run on the same data folder: the app signs in as it does at the
# phone's start, and the changes it kept are answered.
cd "$out/again"
"$build/app/murrex" --headless --data "$data/client" --service "$data/service.ports" --script "$data/checks.script"
