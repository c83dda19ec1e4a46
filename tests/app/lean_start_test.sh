#!/usr/bin/env bash
# The commands that write files load neither the window nor the printer
# libraries; the commands that need them run in the desktop part beside the
# program, and a program without it says so. What only some runs need (Qt's
# drawing and text layout, the metafile player, the workbook writer, ODBC)
# is in parts beside the program, loaded by the runs that need them.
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
part_libraries='libQt6Core|libQt6Gui|libQt6Sql|libisal|libodbc|libuemf|libzint|talven_(gui|metafile|workbook|odbc|barcode)\.so'
for command in "print --home $work/exam --quiet --out sheets.pdf" \
               "print --home $work/exam --quiet --photos --out photos.pdf" \
               "frp render $work/exam/none.frp --out none.pdf"; do
  # shellcheck disable=SC2086
  list="$(loaded $command)"
  grep -q 'calling init: .*libstdc++' <<<"$list" || fail "no loader report for talven $command"
  ! grep -E "calling init: .*($window_libraries|$part_libraries)" <<<"$list" || fail "talven $command loaded the libraries above"
done
pdftotext sheets.pdf - | grep -q '笔试考场签到表' || fail "the sheets"

# A template with a rich-text object, a bitmap and a metafile picture prints
# to PDF through the gui and metafile parts, and nothing else.
rtf='{\rtf1\ansi\ansicpg936{\fonttbl{\f0\fcharset134 SimSun;}}\f0\b Rich No.[LINE#]}'
emf="$(python3 -c '
import base64, struct
header = [1, 88, 0, 0, 99, 49, 0, 0, 2645, 1322, 0x464D4520, 0x10000, 132, 3, 0, 0, 0, 0, 1024, 768, 320, 240]
records = [43, 24, 10, 10, 90, 40, 14, 20, 0, 16, 20]
print(base64.b64encode(struct.pack("<33i", *(header + records))).decode())')"
cat > parts.json <<JSON
{"pages": [{"Name": "Page1", "Size": 9, "TopMargin": 36, "BottomMargin": 36, "objects": [
  {"class": "TfrBandView", "Name": "MasterData1", "BandKind": 5, "Top": 100, "Height": 60,
   "DataSource": "frUserDataset1"},
  {"class": "TfrRichView", "Name": "Rich1", "Left": 36, "Top": 100, "Width": 300, "Height": 30,
   "RichText": "$(printf '%s' "$rtf" | base64 -w0)"},
  {"class": "TfrPictureView", "Name": "Bitmap1", "Left": 340, "Top": 100, "Width": 20, "Height": 20,
   "Picture": {"kind": "bitmap",
               "data": "Qk1GAAAAAAAAADYAAAAoAAAAAgAAAAIAAAABABgAAAAAABAAAAATCwAAEwsAAAAAAAAAAAAAAAD/AP8AAAAAAP8A/wAAAA=="}},
  {"class": "TfrPictureView", "Name": "Metafile1", "Left": 370, "Top": 100, "Width": 100, "Height": 50,
   "Picture": {"kind": "metafile", "data": "$emf"}}
]}]}
JSON
"$talven" template build parts.json -o parts.frf
list="$(loaded report run parts.frf --rows 2 --quiet --out parts.pdf)"
grep -q 'calling init: .*talven_gui\.so' <<<"$list" || fail "rich text did not open the gui part"
grep -q 'calling init: .*talven_metafile\.so' <<<"$list" || fail "the metafile did not open the metafile part"
! grep -E "calling init: .*($window_libraries|libQt6Sql|libisal|libodbc|talven_(workbook|odbc)\.so)" <<<"$list" ||
  fail "the rich-text template loaded more than its parts"
test "$(pdftotext -enc UTF-8 parts.pdf - | grep -c 'Rich No\.[12]')" = 2 || fail "the rich text in the PDF"
# The metafile's rectangle is drawn: its frame darkens the picture's area.
pdftoppm -r 72 -f 1 -l 1 -gray parts.pdf parts
python3 - parts-1.pgm <<'PY' || fail "the metafile's rectangle is not on the page"
import sys
data = open(sys.argv[1], "rb").read()
header, pixels = data.split(b"\n", 3)[:3], data.split(b"\n", 3)[3]
width, height = map(int, header[1].split())
dark = sum(1 for y in range(25, 75) for x in range(290, 380) if pixels[y * width + x] < 128)
sys.exit(0 if dark > 20 else 1)
PY

# Pictures open the gui part, a workbook the workbook part, an ODBC
# connection the odbc part; each only its own.
list="$(loaded print --home "$work/exam" --quiet --out pages.png)"
grep -q 'calling init: .*talven_gui\.so' <<<"$list" || fail "PNG pictures did not open the gui part"
list="$(loaded print --home "$work/exam" --quiet --out rooms.xlsx)"
grep -q 'calling init: .*talven_workbook\.so' <<<"$list" || fail "a workbook did not open the workbook part"
! grep -E "calling init: .*(libQt6Gui|talven_gui\.so)" <<<"$list" || fail "a workbook loaded Qt Gui"
list="$(loaded print --home "$work/exam" --quiet --db "odbc:DRIVER={SQLite3};Database=$work/exam/exam.db;?dialect=sqlite" --out odbc.pdf)"
grep -q 'calling init: .*talven_odbc\.so' <<<"$list" || fail "an ODBC connection did not open the odbc part"
cmp <(pdftotext odbc.pdf -) <(pdftotext sheets.pdf -) || fail "the sheets through ODBC"

# Barcodes open the barcode part (and its encoding library), and nothing
# else.
list="$(loaded print --home "$work/exam" --quiet --template "$work/exam/报表/示例/笔试考场清单打印(条码).frf" --out codes.pdf)"
grep -q 'calling init: .*talven_barcode\.so' <<<"$list" || fail "barcodes did not open the barcode part"
grep -q 'calling init: .*libzint' <<<"$list" || fail "barcodes did not load the encoder"
! grep -E "calling init: .*($window_libraries|libQt6Gui|libQt6Sql|libisal|libodbc|talven_(gui|workbook|odbc)\.so)" <<<"$list" ||
  fail "the barcode sheet loaded more than its part"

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
# Rich text without the gui part (in a folder whose name is not ASCII) says
# which file is missing.
mkdir 单独 && cp "$talven" 单独/
if 单独/talven report run parts.frf --rows 2 --quiet --out alone-rich.pdf 2>err; then
  fail "rich text without the gui part succeeded"
fi
grep -q "cannot load $work/单独/talven_gui.so" err || fail "the missing gui part: $(cat err)"
test ! -e alone-rich.pdf || fail "a PDF without its rich text"
echo "lean start: ok"
