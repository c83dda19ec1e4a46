#!/usr/bin/env bash
# The commands that write files load neither the window nor the printer
# libraries; the commands that need them run in the desktop part beside the
# program, and a program without it says so.
set -euo pipefail
talven="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

"$talven" demo-db --out "$work/exam" --rooms-per-centre 2 --candidates-per-room 5 >/dev/null

# The shared objects each run loaded, as the dynamic loader reports them.
loaded() { LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" "$talven" "$@" >/dev/null 2>&1; cat "$work"/ld.*; rm -f "$work"/ld.*; }
window_libraries='libQt6Widgets|libQt6PrintSupport|libcups'
for command in "print --home $work/exam --quiet --out sheets.pdf" \
               "print --home $work/exam --quiet --photos --out photos.pdf" \
               "frp render $work/exam/none.frp --out none.pdf"; do
  # shellcheck disable=SC2086
  list="$(loaded $command)"
  grep -q 'calling init: .*libQt6Core' <<<"$list" || fail "no loader report for talven $command"
  ! grep -E "calling init: .*($window_libraries)" <<<"$list" || fail "talven $command loaded the libraries above"
done
pdftotext sheets.pdf - | grep -q '笔试考场签到表' || fail "the sheets"

# The command list and the window's commands come from the desktop part.
list="$(loaded --help)"
grep -q 'calling init: .*libQt6Widgets' <<<"$list" || fail "--help did not open the desktop part"
"$talven" --help | grep -q '^  window ' || fail "the list lacks the window"
"$talven" --help | grep -q '^  print ' || fail "the list lacks print"
"$talven" printers --help | grep -q 'usage: talven printers' || fail "printers --help"
if "$talven" nonesuch 2>err; then fail "an unknown command succeeded"; fi
grep -q "unknown command 'nonesuch'" err || fail "the unknown command: $(cat err)"

# A program whose desktop part is missing still writes files, and says what
# is missing for a window.
mkdir alone && cp "$talven" alone/
alone/talven print --home "$work/exam" --quiet --out alone.pdf || fail "print without the desktop part"
if alone/talven printers 2>err; then fail "printers without the desktop part succeeded"; fi
grep -q "cannot load $work/alone/talven_desktop.so" err || fail "the missing part: $(cat err)"
echo "lean start: ok"
