#!/usr/bin/env bash
# Commands run under a clean environment (no runtime folder, no display, no
# locale) succeed without a word on stderr but their own notes, which read
# "talven COMMAND: ..."; --verbose lets Qt's messages through, and a failure
# is said in the program's form.
set -euo pipefail
talven="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

# Runs talven under a clean environment; stderr in $work/err.
# The sanitizers' settings are the build's, not the user's environment: they
# stay, so that a sanitized build reads its suppressions.
sanitizers=()
for v in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
  [ -n "${!v:-}" ] && sanitizers+=("$v=${!v}")
done
clean() { env -i PATH=/usr/bin:/bin "${sanitizers[@]}" "$talven" "$@" 2> "$work/err" > "$work/out"; }
silent() {
  clean "$@" || fail "talven $* failed: $(cat "$work/err")"
  [ ! -s "$work/err" ] || fail "talven $* said on stderr: $(cat "$work/err")"
}
# Every stderr line is the command's own note.
own_notes() {
  local name="$1"
  shift
  clean "$name" "$@" || fail "talven $name $* failed: $(cat "$work/err")"
  ! grep -v "^talven $name: " "$work/err" || fail "talven $name $*: not its own notes"
}

own_notes demo-db --out "$work/exam" --rooms-per-centre 2 --candidates-per-room 5
silent print --home exam --quiet --out sheets.pdf
own_notes print --home exam --photos --out sheets.frp
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "print's summary: $(cat "$work/err")"
silent window --home exam --screenshot window.png
[ -s window.png ] || fail "no window.png"
silent preview sheets.frp --screenshot preview.png
silent frp render sheets.frp --out page.png --pages 1
silent template render exam/报表/笔试考场清单打印.frf --out template.pdf
# A workbook's progress: with --quiet nothing; into a log, its captions on
# lines of their own and no page labels run together by carriage returns.
silent frp render sheets.frp --out book.xlsx --quiet
clean frp render sheets.frp --out book.xlsx || fail "frp render to xlsx: $(cat "$work/err")"
[ -s "$work/err" ] || fail "frp render to xlsx said nothing of its progress"
! grep -q $'\r' "$work/err" || fail "page labels in a log: $(od -c "$work/err" | head)"

# --verbose, before the command or among its options.
clean --verbose window --home exam --screenshot window.png || fail "window --verbose: $(cat "$work/err")"
grep -q '^talven window: module version 3.00$' "$work/err" || fail "window --verbose: $(cat "$work/err")"
grep -qv '^talven window: ' "$work/err" || fail "no Qt message under --verbose: $(cat "$work/err")"
clean window --verbose --home exam --screenshot window.png || fail "window with --verbose among its options"
grep -q '^talven window: module version 3.00$' "$work/err" || fail "window, --verbose among its options"

# A failure, in the program's form.
if clean print --home missing --out x.pdf; then fail "print --home missing succeeded"; fi
[ "$(cat "$work/err")" = "talven print: no folder missing" ] || fail "print --home missing: $(cat "$work/err")"
echo "quiet: ok"
