#!/usr/bin/env bash
# talven print over many centres on a demo of two provinces: which centres
# each selection prints, that each file is what a single-centre print
# gives, a failing centre, resuming with --skip-existing, and Ctrl-C.
set -euo pipefail
talven="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
db="$work/exam.db"

"$talven" demo-db --out "$work" --provinces 2 --centres-per-city 1 --rooms-per-centre 2 --candidates-per-room 6 \
  --photo-pool 3 >/dev/null 2>&1
# The photographs: three pictures in the pool, every candidate's file a link.
test "$(find "$work/相片/202503/pool" -name '*.jpg' | wc -l)" -eq 3
test "$(find "$work/相片/202503" -maxdepth 1 -name '*.jpg' -links 1 | wc -l)" -eq 0
test "$(find "$work/相片/202503" -maxdepth 1 -name '*.jpg' | wc -l)" -eq "$(sqlite3 "$db" 'select count(*) from t_ksxx')"

expected() {  # the files the centres selected by a where clause on v_kdjg should give
  sqlite3 "$db" "select dm || '-' || dwmc || '.pdf' from v_kdjg where $1 order by dm"
}
batch() {  # out-dir, then the options
  local out="$1"
  shift
  "$talven" print --home "$work" --out-dir "$out" --jobs 2 "$@" > "$out.summary" 2> "$out.err"
}

# Selections.
province=$(sqlite3 "$db" "select dm from v_ssjg order by dm limit 1 offset 1")
city=$(sqlite3 "$db" "select dm from v_dsjg where dm like '$province%' order by dm limit 1 offset 2")
read -r a b < <(sqlite3 "$db" "select dm from v_kdjg order by dm" | sed -n '2p;7p' | paste -sd' ')
batch "$work/all" --all
diff <(ls "$work/all") <(expected "1=1")
test "$(grep -c '^\[[0-9]*/8\] ' "$work/all.err")" -eq 8   # not a terminal: a line per centre
grep -q '^8 centres: 8 files, [0-9]* pages, [0-9]* candidates, 0 photographs missing, 0 empty, 0 unreadable, 0 without candidates, 0 failed' \
  "$work/all.summary"
grep -q '^peak memory: worker [0-9.]* MB, parent [0-9.]* MB' "$work/all.summary"
batch "$work/province" --province "$province"
diff <(ls "$work/province") <(expected "dm like '$province%'")
batch "$work/city" --city "$city" --format frp
diff <(ls "$work/city") <(expected "szds = '$city'" | sed 's/\.pdf$/.frp/')
batch "$work/centres" --centres "$a,$b"
diff <(ls "$work/centres") <(expected "dm in ('$a', '$b')")
if batch "$work/nowhere" --province 99; then echo "an unknown province printed"; exit 1; fi
grep -q 'no province 99' "$work/nowhere.err"

# Each file is the single-centre print of that centre: the same text, every
# candidate of the centre in it.
file="$(expected "dm = '$b'")"
"$talven" print --home "$work" --quiet --centre "$b" --out "$work/single.pdf"
cmp <(pdftotext -layout "$work/single.pdf" -) <(pdftotext -layout "$work/all/$file" -)
pdftotext "$work/all/$file" "$work/b.txt"
for ticket in $(sqlite3 "$db" "select zkzh from t_ksxx where kd = '$b' and blcjzl <> '1'"); do
  grep -q "$ticket" "$work/b.txt" || { echo "$ticket missing from $file"; exit 1; }
done

# Photo sheets: the pool's pictures are in them, none missing.
batch "$work/photos" --centres "$a" --photos --plain-order
grep -q ', 0 photographs missing, 0 empty, 0 unreadable' "$work/photos.summary"
test "$(pdfimages -list "$work/photos/$(expected "dm = '$a'")" | grep -c jpeg)" -gt 5

# A template read only in part: the files are written from what could be
# read, the summary says which centres were partly read and why, and the run
# is no success.
template="$work/报表/笔试考场清单打印.frf"
head -c "$(($(stat -c %s "$template") * 2 / 3))" "$template" >"$work/cut.frf"
if batch "$work/partly" --centres "$a,$b" --template "$work/cut.frf"; then echo "a partly read template went unnoticed"; exit 1; fi
grep -q "^2 centres: 2 files, .* 0 failed, 0 kept, 2 from a template read only in part;" "$work/partly.summary"
grep -q "^  partly read: $a-" "$work/partly.summary"
grep -q "^  warning: $a-.*: the template $work/cut.frf is damaged (cut off after" "$work/partly.summary"
test "$(ls "$work/partly" | wc -l)" -eq 2

# --skip-existing keeps the files newer than the database and prints the rest.
rm "$work/all/$file"
touch "$work/marker"
sleep 1
batch "$work/all" --all --skip-existing
grep -q '^8 centres: 1 files, .* 0 failed, 7 kept' "$work/all.summary"
test "$(find "$work/all" -newer "$work/marker" -type f)" = "$work/all/$file"
# A database newer than the files: everything is printed again.
touch "$db"
batch "$work/all" --all --skip-existing
grep -q '^8 centres: 8 files, .* 0 kept' "$work/all.summary"

# A centre whose query fails is reported; the others are written; exit 1.
sqlite3 "$db" "update t_ksxx set wzh = 99999999999 where kd = '$a'"
if batch "$work/failing" --all; then echo "a failing centre went unnoticed"; exit 1; fi
grep -q "^8 centres: 7 files, .* 1 failed" "$work/failing.summary"
grep -q "failed: $a-.*99999999999' is not a valid integer value" "$work/failing.summary"
test "$(ls "$work/failing" | wc -l)" -eq 7
sqlite3 "$db" "update t_ksxx set wzh = 1 where kd = '$a'"
# A centre without candidates gets no file and a line in the summary.
sqlite3 "$db" "delete from t_ksxx where kd = '$b'"
batch "$work/empty" --centres "$a,$b"
grep -q "^2 centres: 1 files, .* 1 without candidates, 0 failed" "$work/empty.summary"
grep -q "without candidates: $b-" "$work/empty.summary"
test "$(ls "$work/empty")" = "$(expected "dm = '$a'")"
# Unknown codes among --centres fail, the rest print.
if batch "$work/unknown" --centres "$a,999999"; then echo "an unknown centre went unnoticed"; exit 1; fi
grep -q "failed: 999999" "$work/unknown.summary"

# Ctrl-C stops the workers and leaves only complete files. The worker waits
# at a gate before each centre, so the interrupt comes while the run is
# surely under way: one centre is let through, then the signal is sent.
gate="$work/gate"
mkfifo "$gate"
TALVEN_TEST_WORKER_GATE="$gate" "$talven" print --home "$work" --all --jobs 1 --out-dir "$work/stopped" \
  > "$work/stopped.summary" 2>/dev/null &
pid=$!
echo go > "$gate"
for _ in $(seq 600); do
  [ -n "$(find "$work/stopped" -name '*.pdf' 2>/dev/null)" ] && break
  sleep 0.1
done
kill -INT "$pid"
rc=0
wait "$pid" || rc=$?
test "$rc" -eq 130
grep -q '^interrupted: ' "$work/stopped.summary"
test -z "$(find "$work/stopped" -name '.*.part')"
test "$(ls "$work/stopped" | wc -l)" -eq 1
for f in "$work/stopped"/*.pdf; do pdfinfo "$f" >/dev/null; done
if pgrep -f -- "--out-dir $work/stopped" >/dev/null; then echo "workers left running"; exit 1; fi
echo "print batch: ok"
