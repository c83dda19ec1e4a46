#!/usr/bin/env bash
# Damaged inputs of every kind, made from the demo's own files: each command
# exits with the status of the table, says what is wrong with which file on
# stderr, and leaves its output as the table says (absent: nothing written;
# present: written, perhaps in part; none: no output to look at).
set -euo pipefail
talven="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*"
  exit 1
}
home="$work/home"
"$talven" demo-db --out "$home" --rooms-per-centre 2 --candidates-per-room 20 --no-photos >/dev/null 2>&1
sheet="$home/报表/笔试考场清单打印.frf"
"$talven" print --home "$home" --quiet --out "$work/sheets.pdf"
"$talven" print --home "$home" --quiet --out "$work/sheets.frp"

# The fixtures.
head -c 100 "$sheet" >"$work/cut100.frf"
head -c 1000 "$sheet" >"$work/cut1000.frf"
: >"$work/empty.frf"
printf 'x' >"$work/one.frf"
: >"$work/empty.db"
head -c "$(($(stat -c %s "$home/exam.db") - 1))" "$home/exam.db" >"$work/short.db"
touch "$work/a-file"
# A top margin below the sheet's end: no band fits on any page.
cp -r "$home" "$work/margin"
"$talven" template dump "$sheet" | sed 's/"TopMargin": [0-9]*/"TopMargin": 3000/' >"$work/margin.json"
"$talven" template build "$work/margin.json" -o "$work/margin/报表/笔试考场清单打印.frf"

# name|exit|message|output|state, then the command (with OUT for the output).
check() {
  local name="$1" code="$2" message="$3" out="$4" state="$5"
  shift 5
  local status=0
  "$@" >"$work/stdout" 2>"$work/err" || status=$?
  [ "$status" -eq "$code" ] || fail "$name: exit $status, not $code: $(cat "$work/err")"
  grep -qF -- "$message" "$work/err" || fail "$name: stderr lacks '$message': $(cat "$work/err")"
  case $state in
    absent) [ ! -e "$out" ] || fail "$name: $out was written" ;;
    present) [ -s "$out" ] || fail "$name: $out was not written" ;;
  esac
  rm -rf "$out"
}
R="$work/r"
check "report run of a PDF" 1 "$work/sheets.pdf is not a report template" "$R.frp" absent \
  "$talven" report run "$work/sheets.pdf" --rows 3 --quiet --out "$R.frp"
check "report run of an empty file" 1 "the template $work/empty.frf is empty" "$R.pdf" absent \
  "$talven" report run "$work/empty.frf" --rows 3 --quiet --out "$R.pdf"
check "report run of a missing template" 1 "cannot read the template $work/none.frf: no such file" "$R.pdf" absent \
  "$talven" report run "$work/none.frf" --rows 3 --quiet --out "$R.pdf"
check "report run of a template cut at 1000 bytes" 1 \
  "the template $work/cut1000.frf is damaged (cut off after 1" "$R.pdf" present \
  "$talven" report run "$work/cut1000.frf" --rows 3 --quiet --out "$R.pdf"
check "template render of a template cut at 100 bytes" 1 \
  "the template $work/cut100.frf is damaged (cut off after 100 bytes" "$R.png" present \
  "$talven" template render "$work/cut100.frf" --out "$R.png"
check "template render of one byte" 1 "$work/one.frf is not a report template" "$R.png" absent \
  "$talven" template render "$work/one.frf" --out "$R.png"
check "template dump of a cut template" 1 "the template $work/cut1000.frf is damaged" "$R.json" present \
  "$talven" template dump "$work/cut1000.frf" -o "$R.json"
check "template dump of one byte" 1 "$work/one.frf is not a report template" "$R.json" absent \
  "$talven" template dump "$work/one.frf" -o "$R.json"
check "print of an empty database" 1 "$work/empty.db is not an exam database: the file is empty" "$R.pdf" absent \
  "$talven" print --home "$home" --db "sqlite:$work/empty.db" --quiet --out "$R.pdf"
check "db check of a database one byte short" 1 "is not a whole number of its 4096-byte pages" "" none \
  "$talven" db check --db "$work/short.db"
check "print with a top margin below the sheet" 0 \
  "the band \"PageHeader1\" of the template $work/margin/报表/笔试考场清单打印.frf does not fit on a page" "$R.pdf" present \
  "$talven" print --home "$work/margin" --quiet --out "$R.pdf"
check "frp render of a PDF" 1 "$work/sheets.pdf is not a prepared report, or is damaged" "$R.pdf" absent \
  "$talven" frp render "$work/sheets.pdf" --out "$R.pdf"
check "frp export of a PDF" 1 "$work/sheets.pdf is not a prepared report, or is damaged" "$R.xlsx" absent \
  "$talven" frp export "$work/sheets.pdf" --out "$R.xlsx"
check "frp dump of a PDF" 1 "$work/sheets.pdf is not a prepared report, or is damaged" "$R.json" absent \
  "$talven" frp dump "$work/sheets.pdf" -o "$R.json"
check "frp build of a PDF" 1 "$work/sheets.pdf: not JSON: parse error at line 1, column 1" "$R.frp" absent \
  "$talven" frp build "$work/sheets.pdf" -o "$R.frp"
check "print of an unknown centre into a new folder" 1 "talven print: the organisation tree has no test centre zzz" \
  "$R-dir" absent "$talven" print --home "$home" --centres zzz --out-dir "$R-dir"
check "print into a folder under a file" 1 "talven print: cannot create the folder $work/a-file/new: Not a directory" \
  "" none "$talven" print --home "$home" --all --jobs 1 --out-dir "$work/a-file/new"
# Templates whose damaged geometry once overflowed the page limits, the band
# layout or a frame's lines on the page (margins putting the page far off
# the device): read and printed as far as they go, ending with a status and
# a message, never a signal or a sanitizer's report (found by fuzzing).
for f in "$(dirname "$0")"/../../fuzz/corpus/template_print/damaged_*.frf; do
  # The rows the fuzz target prints it with: its last byte modulo 8.
  rows=$(($(tail -c 1 "$f" | od -An -tu1) % 8))
  status=0
  "$talven" report run "$f" --rows "$rows" --quiet --out "$R.pdf" >/dev/null 2>"$work/err" || status=$?
  [ "$status" -le 1 ] && [ -s "$work/err" ] || fail "report run of $(basename "$f"): exit $status: $(cat "$work/err")"
  ! grep -q "runtime error" "$work/err" || fail "report run of $(basename "$f"): $(cat "$work/err")"
  rm -f "$R.pdf"
done
echo "damaged inputs: ok"
