#!/usr/bin/env bash
# run-ends.sh fails each way a client can leave badly and passes one that
# leaves well: it is run here against a stand-in for the application (a
# shell script that says what it is told and leaves as it is told) and for
# the service, beside the real murrex-datacheck; then against the
# application itself with a fault planted in its end.
# Usage: run-ends-finds.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
mkdir -p "$fake/app" "$fake/testing/service" "$fake/tests/scripts"
ln -s "$build/tests/scripts/murrex-datacheck" "$fake/tests/scripts/murrex-datacheck"
# The service: its ports file, then it waits to be ended.
cat > "$fake/testing/service/murrex-service" <<'SERVICE'
#!/usr/bin/env bash
while (( $# )); do [[ $1 == --port-file ]] && echo '{}' > "$2"; shift; done
exec sleep 600
SERVICE
# The application: prints FAKE_SAYS, then leaves with FAKE_STATUS, or dies
# of the signal FAKE_SIGNAL.
cat > "$fake/app/murrex" <<'CLIENT'
#!/usr/bin/env bash
unset LD_PRELOAD
[[ -n ${FAKE_SAYS:-} ]] && echo "$FAKE_SAYS"
[[ -n ${FAKE_SIGNAL:-} ]] && kill -"$FAKE_SIGNAL" $$
exit "${FAKE_STATUS:-0}"
CLIENT
chmod +x "$fake/testing/service/murrex-service" "$fake/app/murrex"
printf 'say "a step"\n' > "$fake/one.steps"

# NAME | exit status | what it says | signal | what the runner must say ("" when it passes)
cases=(
  "left well|0|murrex: done||"
  "root held past the run|0|[error] app: the root screen outlived the run: something kept for the program holds it||root screen outlived the run"
  "end failed|3|||exited 3"
  "crashed|0||SEGV|died of signal 11"
  "heap report|0|free(): invalid pointer||sanitizer or heap report"
)
failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name status says signal expected <<< "$row"
  for way in term window; do
    out=0
    FAKE_STATUS=$status FAKE_SAYS=$says FAKE_SIGNAL=$signal \
      "$here/run-ends.sh" "$fake" "$fake/one.steps" 1 "$way" > "$fake/out.txt" 2>&1 || out=$?
    if [[ -z $expected ]]; then
      (( out == 0 )) || { echo "$name ($way): the runner failed a run that left well:"; cat "$fake/out.txt"; failed=1; }
    elif (( out == 0 )) || ! grep -qF "$expected" "$fake/out.txt"; then
      echo "$name ($way): the runner did not say \"$expected\" (exit $out):"
      cat "$fake/out.txt"
      failed=1
    fi
  done
done
# The application itself with the fault planted (the driver's hold-root
# keeps the root screen past the run): its end fails, it says so and exits 3.
printf 'hold-root\nsay "held"\n' > "$fake/held.steps"
for way in term window; do
  out=0
  "$here/run-ends.sh" "$build" "$fake/held.steps" 1 "$way" > "$fake/out.txt" 2>&1 || out=$?
  if (( out == 0 )) || ! grep -qF "root screen outlived the run" "$fake/out.txt" || ! grep -qF "exited 3" "$fake/out.txt"; then
    echo "the application holding its root ($way): the runner did not fail it for that (exit $out):"
    cat "$fake/out.txt"
    failed=1
  fi
done
exit $failed
