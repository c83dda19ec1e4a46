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
# Figures on the 2-core development machine, shared (load 8 to 12), release
# builds run in one session against the same demo, photographs of about
# 3.5 KB linked to a pool of 500:
#   build   sheets   cpu-s  wall-s  peak-MB  workbook-MB
#   before  plain     1.29    1.8     133        2.0
#   before  photos    9.61   15.2     853       12.4
#   now     plain     1.29    2.1      92        1.9
#   now     photos    6.46    9.8     249       12.8
# Five runs each way, in turn (medians): photos 7.07 s now against 10.31 s
# before (0.68 of it, pair by pair), 248 MB against 853 MB; plain 1.42 s
# against 1.56 s, 92 MB against 133 MB; photos 5.4 times plain now. A
# centre of 300 rooms with photographs: 103 MB now, 309 MB before (0.24 MB
# more a room now, 0.9 MB before).
# The memory target holds: the sheet is written row by row (the library's
# constant-memory mode), the matrix makes its cells and cut pieces a band of
# rows at a time, and pictures live on disk, each distinct one once, so
# neither cells nor photographs are held for the whole document. What still
# grows with the rooms is the prepared pages (about 130 MB of heap here, the
# photographs in them), the matrix's objects as added (the column boundaries
# need them whole) and the library's lists of merged ranges and pictures (a
# few dozen bytes each).
# The time target does not: the photo sheet carries 2.9 million styled
# cells (93 MB of sheet XML, 21 MB of drawing XML) where the plain one has
# about 0.35 million (16 MB), and every cell must stay as it is. Of the
# processor time now, about 30 % is zlib compressing that XML inside the
# library (its level is fixed), about a third the library's formatted
# writing and allocation, about 13 % the kernel (the library opens and
# parses each of the 27,000 inserted pictures), and report generation about
# 1.2 s.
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
