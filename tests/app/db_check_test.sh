#!/usr/bin/env bash
# talven db check: a sound database, one with damaged pages, a file that is
# no database, and the ways of naming the file.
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
