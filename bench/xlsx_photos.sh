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
# build, photographs of about 3.5 KB linked to a pool of 500:
#   sheets   cpu-s  wall-s  peak-MB  workbook-MB
#   plain     1.51    2.8     138        2.0
#   photos   10.30   17.8     859       12.4
# The photo sheets cost 6.8 times the plain ones' processor time (user and
# system) and 859 MB.
# What holds the memory at its peak (heaptrack on 90 rooms, 89 MB of heap,
# which grows in step with the rooms): libxlsxwriter's blank cells 31 %
# (written for every cell of an object's range that has a style or a frame
# edge: about 2,500 a photo page), the prepared pages 14 %, libxlsxwriter's
# copy of every photograph 11 % and the cell-layout matrix's copy 10 %, the
# matrix's cells 10 %. A workbook within 300 MB needs the sheet written as
# the matrix goes (libxlsxwriter's constant-memory mode writes rows in
# order) and the photographs held once; neither is done yet. Of the
# processor time, zlib's compression of the sheet's XML and a temporary
# file libxlsxwriter makes for every picture inserted from memory lead.
set -euo pipefail
home=${1:?usage: bench/xlsx_photos.sh HOME [WORK]}
work=${2:-/tmp/talven-xlsx-bench}
talven="$home/talven"
mkdir -p "$work"
if [ ! -f "$work/demo/exam.db" ]; then
  "$talven" demo-db --out "$work/demo" --provinces 1 --centres-per-city 1 --rooms-per-centre 900 \
    --photo-pool 500 >/dev/null 2>&1
fi

measure() {
  local name=$1
  shift
  "$talven" print --home "$work/demo" --quiet "$@" --out "$work/$name.xlsx"
  /usr/bin/time -v "$talven" print --home "$work/demo" --quiet "$@" --out "$work/$name.xlsx" 2>"$work/$name.time"
  local user sys wall peak
  user=$(sed -n 's/^\tUser time (seconds): //p' "$work/$name.time")
  sys=$(sed -n 's/^\tSystem time (seconds): //p' "$work/$name.time")
  wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$name.time")
  peak=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$work/$name.time")
  local cpu
  cpu=$(echo "$user + $sys" | bc)
  printf '%-8s %6.2f %7s %8.0f %12.1f\n' "$name" "$cpu" "$wall" "$(echo "$peak / 1024" | bc -l)" \
    "$(echo "$(stat -c %s "$work/$name.xlsx") / 1048576" | bc -l)"
  echo "$cpu $peak" >"$work/$name.figures"
}

echo "sheets   cpu-s  wall-s  peak-MB  workbook-MB"
measure plain
measure photos --photos
read -r plainCpu _ <"$work/plain.figures"
read -r photoCpu photoPeak <"$work/photos.figures"
ratio=$(echo "$photoCpu / $plainCpu" | bc -l)
printf 'photo sheets: %.1f times the plain time (target 3), %.0f MB (target 300)\n' "$ratio" \
  "$(echo "$photoPeak / 1024" | bc -l)"
