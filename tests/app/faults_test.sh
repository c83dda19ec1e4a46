#!/usr/bin/env bash
# talven under the faults a demanding user meets: full disks and read-only
# folders for every writer (real small file systems, mounted in a mount
# namespace of the test's own), a killed run, damaged and missing
# photographs, a read-only installation, damaged templates, a damaged or
# locked database, settings that do not hold what they should.
set -euo pipefail
talven="$1"
if [ -z "${TALVEN_FAULTS_NS:-}" ]; then
  unshare -m --propagation private true 2>/dev/null || { echo "faults: no mount namespace here"; exit 77; }
  exec env TALVEN_FAULTS_NS=1 unshare -m --propagation private bash "$0" "$@"
fi
work="$(mktemp -d)"
trap 'umount -q "$work/full" "$work/ro" "$work/home" 2>/dev/null || true; rm -rf "$work"' EXIT
home="$work/home"
"$talven" demo-db --out "$home" --rooms-per-centre 2 --candidates-per-room 30 >/dev/null 2>&1
"$talven" print --home "$home" --quiet --out "$work/sheets.frp"

fail() {
  echo "$*"
  exit 1
}
# Runs a command that must fail: exit 1 and the message on stderr.
expect_failure() {
  local message="$1"
  shift
  if "$@" 2>"$work/err"; then fail "succeeded: $*"; fi
  grep -qF -- "$message" "$work/err" || fail "$*: $(cat "$work/err")"
}

# Kills a run with -9 at the moment `writing` (a command) says it is
# writing, trying again (after `reset`) until one is caught: kill_while_writing
# WRITING RESET COMMAND...
kill_while_writing() {
  local writing="$1" reset="$2" attempt i pid
  shift 2
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    "$@" >/dev/null 2>&1 &
    pid=$!
    for i in $(seq 1 1000); do
      if $writing "$pid"; then
        kill -9 "$pid"
        local status=0
        wait "$pid" 2>/dev/null || status=$?
        # On a busy machine the run may finish between the look and the
        # kill: only a run the kill ended counts as caught.
        [ "$status" -eq 137 ] && return 0
        break
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.003
    done
    wait "$pid" 2>/dev/null || true
    $reset
  done
  return 1
}

# --- Every writer on a full disk and in a read-only folder: the user's file
# and the system's reason, the earlier file as it was, nothing left beside.
mkdir "$work/full" "$work/ro"
mount -t tmpfs -o size=256k tmpfs "$work/full" || { echo "faults: cannot mount a small file system"; exit 77; }
mount -t tmpfs -o size=256k tmpfs "$work/ro"
outputs=(r.pdf r.frp r.xlsx r-1.png r.json)
for f in "${outputs[@]}"; do
  echo earlier >"$work/full/$f"
  echo earlier >"$work/ro/$f"
done
dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null || true
mount -o remount,ro "$work/ro"
for case in "full|No space left on device" "ro|Read-only file system"; do
  dir="$work/${case%%|*}"
  reason="${case#*|}"
  expect_failure "Cannot write $dir/r.pdf: $reason" "$talven" print --home "$home" --quiet --out "$dir/r.pdf"
  expect_failure "Cannot write $dir/r.frp: $reason" "$talven" print --home "$home" --quiet --out "$dir/r.frp"
  expect_failure "Cannot write $dir/r.xlsx: $reason" "$talven" print --home "$home" --quiet --out "$dir/r.xlsx"
  expect_failure "Cannot write $dir/r.xlsx: $reason" "$talven" frp export "$work/sheets.frp" --out "$dir/r.xlsx"
  expect_failure "Cannot write $dir/r-1.png: $reason" "$talven" frp render "$work/sheets.frp" --pages 1 --out "$dir/r.png"
  expect_failure "Cannot write $dir/r.json: $reason" "$talven" frp dump "$work/sheets.frp" -o "$dir/r.json"
  for f in "${outputs[@]}"; do test "$(cat "$dir/$f")" = earlier || fail "$dir/$f was changed"; done
  test "$(ls -A "$dir" | grep -cv filler)" -eq "${#outputs[@]}" || fail "left in $dir: $(ls -A "$dir")"
done
umount "$work/full" "$work/ro"

# --- A set of page pictures is all or nothing: on a disk that holds only
# some of its pages, and when the run is killed while it writes them, the
# earlier set stays as it was and no page of the new one appears; a killed
# run's parts go with the next file written there.
"$talven" demo-db --out "$work/rooms" --rooms-per-centre 4 --candidates-per-room 30 --no-photos >/dev/null 2>&1
"$talven" print --home "$work/rooms" --quiet --out "$work/set.frp"
"$talven" frp render "$work/set.frp" --out "$work/count.png" --quiet >/dev/null
pages=$(ls "$work"/count-*.png | wc -l)
[ "$pages" -ge 3 ] || fail "the page set needs 3 pages, has $pages"
rm "$work"/count-*.png
mount -t tmpfs -o size=600k tmpfs "$work/full"
for dir in "$work/full" "$work/pageset"; do
  mkdir -p "$dir"
  for i in $(seq 1 "$pages"); do echo earlier >"$dir/X-$i.png"; done
done
expect_failure "No space left on device" "$talven" frp render "$work/set.frp" --out "$work/full/X.png"
for i in $(seq 1 "$pages"); do test "$(cat "$work/full/X-$i.png")" = earlier || fail "full: X-$i.png was changed"; done
test "$(ls -A "$work/full" | wc -l)" -eq "$pages" || fail "left on the full disk: $(ls -A "$work/full")"
umount "$work/full"
set_parts() { [ -n "$(find "$work/pageset" -name '.X-*.part')" ]; }
earlier_set() { for i in $(seq 1 "$pages"); do echo earlier >"$work/pageset/X-$i.png"; done; }
kill_while_writing set_parts earlier_set "$talven" frp render "$work/set.frp" --out "$work/pageset/X.png" ||
  fail "never caught a page set while it was written"
for i in $(seq 1 "$pages"); do
  test "$(cat "$work/pageset/X-$i.png")" = earlier || fail "killed: X-$i.png was changed"
done
"$talven" frp render "$work/sheets.frp" --pages 1 --out "$work/pageset/Y.png" >/dev/null
test -z "$(find "$work/pageset" -name '.*.part')" || fail "parts left: $(ls -A "$work/pageset")"

# --- A run killed while it writes leaves the earlier file and nothing else:
# killed once its output is open (an unnamed file in the folder), whichever
# moment that is.
echo earlier >"$work/killed.pdf"
pdf_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF "$work/#"; }
earlier_pdf() { echo earlier >"$work/killed.pdf"; }
kill_while_writing pdf_open earlier_pdf "$talven" print --home "$home" --quiet --photos --out "$work/killed.pdf" ||
  fail "never caught a print while it wrote"
test "$(cat "$work/killed.pdf")" = earlier || fail "the killed run changed the earlier file"
test "$(ls -A "$work" | grep -c killed)" -eq 1 || fail "left: $(ls -A "$work")"

# --- Damaged, empty and missing photographs among good ones: the sheet
# prints, their cards stay empty, the warnings count them by cause and name
# the first with their candidate; the many-centre summary counts them alike.
photos="$home/相片/202503"
centre="(select ParamValue from t_setting where ParamName = 'dm')"
mapfile -t tickets < <(sqlite3 "$home/exam.db" "select zkzh || '.jpg' from v_ksxx where kd = $centre order by zkzh limit 6")
total=$(sqlite3 "$home/exam.db" "select count(*) from v_ksxx where kd = $centre")
python3 -c "
import struct, sys, zlib
def chunk(kind, data): return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
rows = b''.join(b'\\0' + b'\\xff\\0\\0' * 40 for _ in range(50))
sys.stdout.buffer.write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 40, 50, 8, 2, 0, 0, 0))
                        + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))" >"$photos/${tickets[0]}"  # a PNG named .jpg
head -c 3000 /dev/urandom >"$photos/${tickets[1]}"                            # random bytes
head -c "$(($(stat -c %s "$photos/${tickets[3]}") / 2))" "$photos/${tickets[3]}" >"$work/cut"
mv "$work/cut" "$photos/${tickets[2]}"                                          # a cut-off JPEG
rm "$photos/${tickets[3]}" "$photos/${tickets[4]}"                              # not there at all
: >"$photos/${tickets[5]}"                                                      # 0 bytes
name3=$(sqlite3 "$home/exam.db" "select trim(xm) from v_ksxx where zkzh || '.jpg' = '${tickets[3]}'")
"$talven" print --home "$home" --quiet --photos --out "$work/photos.pdf" 2>"$work/err" || fail "photos: $(cat "$work/err")"
grep -qF "talven print: 2 of $total photographs not found in $photos/: $name3 ${tickets[3]}, " "$work/err" ||
  fail "$(cat "$work/err")"
grep -qF "talven print: 1 of $total photographs are empty files (0 bytes), their cards are empty (in $photos/): " \
  "$work/err" || fail "$(cat "$work/err")"
grep -qF "${tickets[5]}" "$work/err" || fail "$(cat "$work/err")"
grep -qF "talven print: 3 of $total photographs cannot be read" "$work/err" || fail "$(cat "$work/err")"
grep -qF "${tickets[0]} (not a JPEG file)" "$work/err" || fail "$(cat "$work/err")"
grep -qF "(the JPEG file is cut off)" "$work/err" || fail "$(cat "$work/err")"
qpdf --check "$work/photos.pdf" >/dev/null
test "$(pdfimages -list "$work/photos.pdf" | grep -c jpeg)" -eq $((total - 6))
code=$(sqlite3 "$home/exam.db" "select ParamValue from t_setting where ParamName = 'dm'")
"$talven" print --home "$home" --photos --centres "$code" --jobs 1 --out-dir "$work/batch-photos" \
  >"$work/summary" 2>/dev/null || fail "batch photos: $(cat "$work/summary")"
grep -qF "1 files, " "$work/summary" || fail "$(cat "$work/summary")"
grep -qF ", 2 photographs missing, 1 empty, 3 unreadable, " "$work/summary" || fail "$(cat "$work/summary")"
grep -qF "$name3 ${tickets[3]}" "$work/summary" || fail "not named in the summary: $(cat "$work/summary")"

# --- A read-only installation prints photographs.
mount --bind "$home" "$home"
mount -o remount,bind,ro "$home"
"$talven" print --home "$home" --quiet --photos --out "$work/ro-photos.pdf" 2>"$work/err" || fail "read-only: $(cat "$work/err")"
umount "$home"

# --- Damaged templates: one cut off prints what could be read, says where
# and exits 1; an empty one and one that is no template are refused as such.
cp -r "$home" "$work/cut-home"
template="$work/cut-home/报表/笔试考场清单打印.frf"
head -c "$(($(stat -c %s "$template") * 2 / 3))" "$template" >"$work/t" && mv "$work/t" "$template"
expect_failure "talven print: the template $template is damaged (cut off after" \
  "$talven" print --home "$work/cut-home" --quiet --out "$work/cut.pdf"
pdfinfo "$work/cut.pdf" >/dev/null || fail "the cut template's sheets were not written"
: >"$template"
expect_failure "报表模板文件是空的：$template" "$talven" print --home "$work/cut-home" --quiet --out "$work/cut.pdf"
head -c 5000 /dev/urandom | tr '\0-\030' 'a' >"$template"
expect_failure "报表模板文件不是报表模板：$template" "$talven" print --home "$work/cut-home" --quiet --out "$work/cut.pdf"

# --- A damaged database is said as such.
cp "$home/exam.db" "$work/bad.db"
dd if=/dev/urandom of="$work/bad.db" bs=4096 seek=3 count=2 conv=notrunc 2>/dev/null
expect_failure "the exam database is damaged: $work/bad.db" \
  "$talven" print --home "$home" --db "sqlite:$work/bad.db" --quiet --out "$work/bad.pdf"

# --- A locked database fails after the same bounded wait on both routes.
python3 -c "
import sqlite3, sys, time
c = sqlite3.connect(sys.argv[1], isolation_level=None)
c.execute('begin exclusive')
print('locked', flush=True)
time.sleep(60)" "$home/exam.db" >"$work/lock" &
locker=$!
until grep -q locked "$work/lock"; do sleep 0.1; done
for url in "sqlite:$home/exam.db" "odbc:DRIVER={SQLite3};Database=$home/exam.db;?dialect=sqlite"; do
  start=$(date +%s)
  expect_failure "database is locked" timeout 60 "$talven" print --home "$home" --db "$url" --quiet --out "$work/l.pdf"
  took=$(($(date +%s) - start))
  [ "$took" -le 20 ] || fail "$url: waited $took s for the lock"
done
kill "$locker"
wait "$locker" 2>/dev/null || true

# --- Settings that do not hold what they should are named.
cp "$home/exam.db" "$work/settings.db"
sqlite3 "$work/settings.db" "delete from t_version"
expect_failure "没有考点 110101 (the test centre codes of this database have 4 characters" \
  "$talven" print --home "$home" --db "sqlite:$work/settings.db" --centre 110101 --quiet --out "$work/s.pdf"
cp "$home/exam.db" "$work/settings.db"
sqlite3 "$work/settings.db" "update t_setting set ParamValue='' where ParamName='date'"
expect_failure "'' is not a valid date and time (the exam date, setting \"date\" of t_setting)" \
  "$talven" print --home "$home" --db "sqlite:$work/settings.db" --quiet --out "$work/s.pdf"
echo "faults: ok"
