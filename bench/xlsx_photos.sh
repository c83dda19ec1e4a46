#!/usr/bin/env bash
# Workbooks with photographs at scale, not a test: a test centre of 900
# rooms of 30 (27,000 candidates, about 900 sign-in pages) printed to .xlsx
# as plain sheets and as photo sheets, each run once after a warm-up run,
# with its wall and processor time and its peak memory from the kernel's
# accounting (/usr/bin/time -v). The targets: the photo sheets' workbook
# within 3 times the plain one's time, and under 300 MB.
#
#   bench/xlsx_photos.sh HOME [WORK]
#     HOME  the release build's home folder (build/release/home)
#     WORK  where the demo and the workbooks go (default /tmp/talven-xlsx-bench)
#
# A third line prints the photo sheets of the same centre with a photograph
# of its own for every candidate (27,000 distinct pictures), as real data
# has; it has no target.
#
# Figures on the 2-core development machine (shared, noisy), release
# builds run side by side against the same demos, medians of alternating
# runs (processor time):
#   sheets              before     now    peak MB (before, now)
#   plain               1.08 s   0.43 s    83, 77
#   photos (pool 500)   6.42 s   1.27 s   239, 231
#   photos (own each)  10.16 s   1.86 s   269, 239
# Photos against plain, pair by pair: 2.90 times in processor time over 11
# pairs (user time alone 2.67), 3.10 over 7 pairs in a quieter hour; with a
# photograph of its own for every candidate about 4.4 times. Single runs of
# this script scatter more than that (3 to 4 times).
# Where the time went: the workbook library formatted every cell with
# printf and compressed the 114 MB of sheet and drawing XML with zlib at
# its default level, and opened each of the 27,000 inserted pictures. The
# writer is now the program's own: the XML made with to_chars from pieces
# made once (a cell is its column's "<c r=\"B", the row's number and its
# format's attribute), deflated by ISA-L at its fast level (about 0.1 s for
# the photo sheet, and a smaller file than zlib's fastest), each distinct
# picture packed once from the picture store, which is one unnamed file
# rather than a file a picture. The export matrix, the memos' drawing
# (skipped for a workbook) and the object scripts of the photo sheet were
# made cheaper besides.
# What is left is mostly what photographs cost by their nature: the photo
# sheet has 2.9 million styled cells where the plain one has 0.35 million
# (every cell must stay as it is), the photographs are read from 27,000
# files and held in the prepared pages (123 MB of the 231 MB peak, and the
# system time of touching that memory), and the photo template runs its
# scripts for every candidate.
# Memory stays under the target because nothing grows with the cells: the
# sheet goes out row by row into the package, the matrix makes its cells a
# band of rows at a time from objects that wait as bytes in a temporary
# file (not as objects in memory), pictures wait in the store's file (none of
# their bytes in memory), merged ranges past the first 16,384 in a file of
# their own; only the picture anchors (48 bytes each) are kept in memory
# until the sheet's end.
set -euo pipefail
home=${1:?usage: bench/xlsx_photos.sh HOME [WORK]}
work=${2:-/tmp/talven-xlsx-bench}
talven="$home/talven"
mkdir -p "$work"
if [ ! -f "$work/demo/exam.db" ]; then
  "$talven" demo-db --out "$work/demo" --provinces 1 --centres-per-city 1 --rooms-per-centre 900 \
    --photo-pool 500 >/dev/null 2>&1
fi
# The same centre with a photograph of its own for every candidate, as real
# data has: no picture repeats.
if [ ! -f "$work/distinct/exam.db" ]; then
  "$talven" demo-db --out "$work/distinct" --provinces 1 --centres-per-city 1 --rooms-per-centre 900 \
    --photo-pool 27000 >/dev/null 2>&1
fi

measure() {
  local name=$1 demo=$2
  shift 2
  "$talven" print --home "$work/$demo" --quiet "$@" --out "$work/$name.xlsx"
  /usr/bin/time -v "$talven" print --home "$work/$demo" --quiet "$@" --out "$work/$name.xlsx" 2>"$work/$name.time"
  local user sys wall peak
  user=$(sed -n 's/^\tUser time (seconds): //p' "$work/$name.time")
  sys=$(sed -n 's/^\tSystem time (seconds): //p' "$work/$name.time")
  wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name.time")
  peak=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$work/$name.time")
  local cpu
  cpu=$(echo "$user + $sys" | bc)
  printf '%-9s %6.2f %7s %8.0f %12.1f\n' "$name" "$cpu" "$wall" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$(stat -c %s "$work/$name.xlsx") / 1048576" | bc -l)"
  echo "$cpu $peak" >"$work/$name.figures"
}

echo "sheets    cpu-s  wall-s  peak-MB  workbook-MB"
measure plain demo
measure photos demo --photos
measure own distinct --photos
read -r plainCpu _ <"$work/plain.figures"
read -r photoCpu photoPeak <"$work/photos.figures"
ratio=$(echo "$photoCpu / $plainCpu" | bc -l)
printf 'photo sheets: %.1f times the plain time (target 3), %.0f MB (target 300)\n' "$ratio" \
  "$(echo "$photoPeak / 1024" | bc -l)"
read -r ownCpu ownPeak <"$work/own.figures"
printf 'a photograph of its own for every candidate: %.1f times the plain time, %.0f MB\n' \
  "$(echo "$ownCpu / $plainCpu" | bc -l)" "$(echo "$ownPeak / 1024" | bc -l)"
