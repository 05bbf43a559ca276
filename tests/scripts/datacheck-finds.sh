#!/usr/bin/env bash
# murrex-datacheck names each kind of half-written file in a data folder
# made here, and passes the same folder once they are whole.
# Usage: datacheck-finds.sh BUILD_DIR
set -euo pipefail
check=$1/tests/scripts/murrex-datacheck
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/13800000001/Library/Preferences" "$data/13800000001/TalkWebApiFile" "$data/Library/Analytics"
head -c 1840 /dev/zero > "$data/username"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0"><dict><key>a</key><string>b</string></dict></plist>\n' \
  > "$data/13800000001/Library/Preferences/account.plist"
printf '{"a":1}\n' > "$data/service-config.json"
printf '{"event":1}\n{"event":2}\n' > "$data/Library/Analytics/events.jsonl"
printf '\xff\xd8 picture \xff\xd9' > "$data/13800000001/TalkWebApiFile/a.png"
sqlite3 "$data/13800000001/murrex.sqlite3" "PRAGMA journal_mode=WAL; CREATE TABLE T (A); INSERT INTO T VALUES (1);" > /dev/null
touch "$data/13800000001/murrex.sqlite3.closed"
"$check" "$data" || { echo "a whole folder was found wanting"; exit 1; }

# Now each kind, half-written.
touch "$data/13800000001/Library/Preferences/account.plist.tmpA1b2C3"
head -c 100 "$data/13800000001/Library/Preferences/account.plist" > "$data/13800000001/NewIcon.plist"
printf '{"a":' > "$data/service-config.json"
printf '{"event":3' >> "$data/Library/Analytics/events.jsonl"
printf '\xff\xd8 pict' > "$data/13800000001/TalkWebApiFile/b.png"
head -c 1000 /dev/zero > "$data/username"
rm "$data/13800000001/murrex.sqlite3.closed"
status=0
"$check" "$data" > "$data/found.txt" || status=$?
cat "$data/found.txt"
[[ $status == 1 ]] || { echo "exit $status, not 1"; exit 1; }
for what in "account.plist.tmpA1b2C3: a writer's temporary" "NewIcon.plist: a property list that does not parse" \
  "service-config.json: JSON that does not parse" "events.jsonl: a last line without its end" "b.png: a JPEG picture cut short" \
  "username: the settings record is 1000 bytes" "murrex.sqlite3: the store was not closed"; do
  grep -qF "$what" "$data/found.txt" || { echo "not named: $what"; exit 1; }
done
