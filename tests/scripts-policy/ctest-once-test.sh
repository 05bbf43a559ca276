#!/usr/bin/env bash
# Checks the test command's retry policy with a stand-in ctest: a unit test
# that fails once fails the run, a driver script gets one more run and is
# named at the end. Usage: ctest-once-test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# The stand-in fails the tests named in $FAIL_FIRST on their first run and
# those in $FAIL_ALWAYS on every run, writing ctest's failed-tests log.
cat > "$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
mkdir -p Testing/Temporary
echo "ctest $*" >> calls.log
regex= only= skip=
while (( $# )); do
  case $1 in
    -R) regex=$2; shift ;;
    -L) only=$2; shift ;;
    -LE) skip=$2; shift ;;
  esac
  shift
done
: > Testing/Temporary/LastTestsFailed.log
n=0 rc=0
for t in unit_a script_b script_c script_ends_d; do
  n=$((n+1))
  [[ -n $regex && ! $t =~ $regex ]] && continue
  # The driver scripts carry the label "script".
  label=unit; [[ $t == script_* ]] && label=script
  [[ -n $only && ! $label =~ $only ]] && continue
  [[ -n $skip && $label =~ $skip ]] && continue
  runs=$(grep -c "^$t\$" ran.log 2>/dev/null || true)
  echo "$t" >> ran.log
  if [[ " $FAIL_ALWAYS " == *" $t "* ]] || { [[ " $FAIL_FIRST " == *" $t "* ]] && (( runs == 0 )); }; then
    echo "$n:$t" >> Testing/Temporary/LastTestsFailed.log; rc=8
  fi
done
exit $rc
STUB
chmod +x "$work/bin/ctest"
fails=0
check() {  # NAME EXPECTED_STATUS FAIL_FIRST FAIL_ALWAYS EXPECTED_OUTPUT_REGEX
  local dir="$work/$1" status=0
  mkdir -p "$dir"
  (cd "$dir" && unset MURREX_SCRIPT_JOBS && PATH="$work/bin:$PATH" FAIL_FIRST=$3 FAIL_ALWAYS=$4 "$scripts/ctest-once" > out.log 2>&1) || status=$?
  if [[ $status -ne $2 ]] || { [[ -n $5 ]] && ! grep -Eq "$5" "$dir/out.log"; }; then
    echo "FAIL $1: status $status (wanted $2)"; cat "$dir/out.log"; fails=$((fails+1))
  fi
}
check all_pass        0 ""        ""        ""
check unit_flaky      1 "unit_a"  ""        "unit_a"
check script_flaky    0 "script_b" ""       "run again:.*|  script_b"
check script_broken   1 ""        "script_c" "script_c"
check unit_and_script 1 "unit_a script_b" "" "unit_a"
check ended_run_flaky 1 "script_ends_d" "" "script_ends_d"
# A flaky unit test is run exactly once.
[[ $(grep -c '^unit_a$' "$work/unit_flaky/ran.log") == 1 ]] || { echo "FAIL unit_flaky: unit_a ran again"; fails=$((fails+1)); }
# Only the failed script runs the second time.
[[ $(grep -c '^unit_a$' "$work/script_flaky/ran.log") == 1 ]] || { echo "FAIL script_flaky: unit_a ran again"; fails=$((fails+1)); }
# A run ended at a step that failed once is not run again.
[[ $(grep -c '^script_ends_d$' "$work/ended_run_flaky/ran.log") == 1 ]] || { echo "FAIL ended_run_flaky: script_ends_d ran again"; fails=$((fails+1)); }
# Unit tests run one per core, the waiting scripts four per core.
cores=$(nproc)
grep -qF -- "--parallel $cores -LE ^(script|ending)$" "$work/all_pass/calls.log" || { echo "FAIL all_pass: unit tests not one per core"; cat "$work/all_pass/calls.log"; fails=$((fails+1)); }
grep -qF -- "--parallel $((cores * 4)) -L ^script$" "$work/all_pass/calls.log" || { echo "FAIL all_pass: scripts not four per core"; cat "$work/all_pass/calls.log"; fails=$((fails+1)); }
exit $fails
