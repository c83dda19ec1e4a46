#!/usr/bin/env bash
# talven db check: a sound database, one with damaged pages, damage only the
# full check finds, files that are no exam database, and the ways of naming
# the file.
set -euo pipefail
talven="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
"$talven" demo-db --out "$work/home" --rooms-per-centre 2 --no-photos >/dev/null 2>&1

"$talven" db check --home "$work/home" >"$work/out" || fail "sound database: $(cat "$work/out")"
grep -qF "the exam database is sound: $work/home/exam.db" "$work/out" || fail "$(cat "$work/out")"
"$talven" db check --db "sqlite:$work/home/exam.db" >/dev/null || fail "sqlite: URL refused"

# Damaged pages (the table's and index's pages past the schema), and random
# bytes that are no database: exit 1 and the message, nothing on stdout.
cp "$work/home/exam.db" "$work/bad.db"
dd if=/dev/urandom of="$work/bad.db" bs=4096 seek=3 count=2 conv=notrunc 2>/dev/null
head -c 100000 /dev/urandom >"$work/noise.db"
for f in bad.db noise.db; do
  status=0
  "$talven" db check --db "$work/$f" >"$work/out" 2>"$work/err" || status=$?
  test "$status" -eq 1 || fail "$f: exit $status"
  grep -qF "talven db check: the exam database is damaged: $work/$f (" "$work/err" || fail "$f: $(cat "$work/err")"
  test ! -s "$work/out" || fail "$f: $(cat "$work/out")"
done
# Damage the quick check passes and the full check does not, and files that
# are no exam database: each named with its damage.
db="$work/home/exam.db"
: >"$work/empty.db"
head -c "$(($(stat -c %s "$db") - 1))" "$db" >"$work/short.db"
python3 - "$db" "$work/index.db" "$(sqlite3 "$db" 'select zkzh from t_ksxx limit 1 offset 40')" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
ticket = sys.argv[3].encode()
at = data.find(ticket)  # the row's or the index's copy of the admission number
data[at + len(ticket) - 1] ^= 1
open(sys.argv[2], 'wb').write(data)
PY
cp "$db" "$work/other.db"
sqlite3 "$work/other.db" "drop view v_ksxx; drop table t_ksxx"
while IFS='|' read -r f damage; do
  status=0
  "$talven" db check --db "$work/$f" >"$work/out" 2>"$work/err" || status=$?
  test "$status" -eq 1 || fail "$f: exit $status"
  grep -qF "talven db check: the exam database is damaged: $work/$f (" "$work/err" || fail "$f: $(cat "$work/err")"
  grep -qF -- "$damage" "$work/err" || fail "$f: $(cat "$work/err")"
done <<'CASES'
empty.db|the file is empty
short.db|is not a whole number of its 4096-byte pages
index.db|index
other.db|not an exam database: it lacks v_ksxx
CASES
sqlite3 "$work/index.db" "pragma quick_check" | grep -qx ok || fail "the quick check should pass index.db"
status=0
"$talven" print --db "sqlite:$work/empty.db" --home "$work/home" --quiet --out "$work/e.pdf" 2>"$work/err" || status=$?
test "$status" -eq 1 && grep -qF "$work/empty.db is not an exam database: the file is empty" "$work/err" ||
  fail "print of an empty file: $(cat "$work/err")"
test ! -e "$work/e.pdf" || fail "print of an empty file wrote"

status=0
"$talven" db check --db "$work/none.db" 2>"$work/err" || status=$?
test "$status" -eq 1 && grep -qF "Database file not found: $work/none.db" "$work/err" || fail "missing: $(cat "$work/err")"
status=0
"$talven" db check --home "$work/home" --db "$work/bad.db" 2>/dev/null || status=$?
test "$status" -eq 2 || fail "--home with --db: exit $status"

# A print checks a small database as it opens it and remembers the file that
# passed; one written since, even with its modification time set back, is
# checked again.
export XDG_CACHE_HOME="$work/cache"
"$talven" print --home "$work/home" --centre 110101 --out "$work/a.pdf" --quiet || fail "print of a sound database"
test "$(wc -l <"$work/cache/talven/checked-databases")" -eq 1 || fail "not remembered: $(ls -R "$work/cache")"
"$talven" print --home "$work/home" --centre 110101 --out "$work/a.pdf" --quiet || fail "second print"
touch -r "$work/home/exam.db" "$work/stamp"
dd if=/dev/urandom of="$work/home/exam.db" bs=4096 seek=3 count=2 conv=notrunc 2>/dev/null
touch -r "$work/stamp" "$work/home/exam.db"
status=0
"$talven" print --home "$work/home" --centre 110101 --out "$work/b.pdf" --quiet 2>"$work/err" || status=$?
test "$status" -eq 1 || fail "damaged since it passed: exit $status"
grep -qF "the exam database is damaged: $work/home/exam.db (" "$work/err" || fail "damaged since: $(cat "$work/err")"
echo "db check: passed"
