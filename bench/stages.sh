#!/usr/bin/env bash
# Each stage of a print beside its floor, two builds side by side (not a
# test): instructions from callgrind (repeatable on a busy machine) and the
# peak memory from /usr/bin/time. The figures and the load they were taken
# at go in bench/stages.md.
#
#   bench/stages.sh BASE_HOME NEW_HOME [WORK] [STAGES]
#     BASE_HOME, NEW_HOME  two release builds' home folders (build/release/home)
#     WORK    where the demos go (default /tmp/talven-stages; the national demo
#             takes about 160 MB, the 900-room photo centre about 250 MB)
#     STAGES  any of queries tree print memory preview (default: all five)
#
# queries: centre 110101 (27 rooms of 30) printed to PDF from a one-centre
#   demo and from the national demo (31 provinces, 10 centres a city), each
#   build on a demo it wrote itself (the demo's indexes belong to the build),
#   and the national demo's SQL plans of the tree's city query and the
#   candidate query. The floor: the same centre from the one-centre demo.
# tree: the organisation tree inside that print from the national demo
#   (BuildOrgTree's instructions alone), and the file locks and reads the
#   whole print makes (each statement outside a transaction locks the
#   database file, checks it and unlocks it). Its processor time alone and
#   its floor, the same rows in one scan: bench_data's OrganisationTree.
# print: the 100-room demo centre (100 rooms of 30) to PDF, plain and with
#   photographs, instructions of each build with a warm face cache, and the
#   two builds' PDFs compared: `pdftotext -layout` the same, every page the
#   same pixels at 150 dpi.
# memory: peak memory of the 100- and 900-room photo centres to PDF and to
#   .xlsx (the pictures all distinct: no photo pool), one demo for both.
# preview: the first page of the saved 900-room photo .frp in the preview
#   window off screen (`talven preview --screenshot`), instructions and peak
#   memory against the file's size. The floor: reading the file once.
set -euo pipefail
base="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
work="${3:-/tmp/talven-stages}"
stages="${4:-queries tree print memory preview}"
mkdir -p "$work"

# Instructions of a command under callgrind, in millions.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{printf "%.1f", $1 / 1e6}'
}

# Peak resident memory of a command in MB.
peak() {
  /usr/bin/time -f "%M" -o "$work/peak.txt" "$@" >/dev/null 2>&1
  awk '{printf "%.1f", $1 / 1024}' "$work/peak.txt"
}

# Whether two pictures have the same pixels: the same bytes, or else every
# pixel compared (a missing page differs).
same_pixels() {
  [ -f "$1" ] && [ -f "$2" ] || return 1
  cmp -s "$1" "$2" && return 0
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image, ImageChops
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and ImageChops.difference(a, b).getbbox() is None else 1)
PY
}

demo() {  # demo BUILD NAME OPTIONS...: a demo written by that build, once
  local home=$1 name=$2
  shift 2
  if [ ! -s "$work/$name/exam.db" ]; then "$home/talven" demo-db --out "$work/$name" "$@" >/dev/null 2>&1; fi
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for stage in $stages; do
  case "$stage" in
    queries)
      for side in base new; do
        home=$base
        [ $side = new ] && home=$new
        demo "$home" "$side-one" --provinces 1 --centres-per-city 1 --rooms-per-centre 27 --no-photos
        demo "$home" "$side-nation" --provinces 31 --centres-per-city 10 --rooms-per-centre 27 --no-photos
        "$home/talven" print --home "$work/$side-one" --centre 110101 --quiet --out "$work/$side-warm.pdf"
        one=$(instructions "$home/talven" print --home "$work/$side-one" --centre 110101 --quiet \
          --out "$work/$side-one.pdf")
        nation=$(instructions "$home/talven" print --home "$work/$side-nation" --centre 110101 --quiet \
          --out "$work/$side-nation.pdf")
        printf 'queries %-4s centre 110101: one-centre demo %8s M, national demo %8s M, ratio %.2f\n' "$side" \
          "$one" "$nation" "$(echo "$nation / $one" | bc -l)"
        pdftotext -layout "$work/$side-nation.pdf" "$work/$side-nation.txt"
      done
      cmp -s "$work/base-nation.txt" "$work/new-nation.txt" && echo "queries: the two builds' sheets read the same"
      echo "national demo's plans (new):"
      for q in "select dm,dwmc from v_kdjg where szds collate rtrim='1101' order by dm"; do
        sqlite3 "$work/new-nation/exam.db" "explain query plan $q" | sed 's/^/  /'
      done
      ;;
    tree)
      for side in base new; do
        home=$base
        [ $side = new ] && home=$new
        demo "$home" "$side-nation" --provinces 31 --centres-per-city 10 --rooms-per-centre 27 --no-photos
        run=("$home/talven" print --home "$work/$side-nation" --centre 110101 --quiet --out "$work/$side-tree.pdf")
        n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no \
          --toggle-collect='talven::BuildOrgTree*' "${run[@]}" 2>&1 >/dev/null |
          sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{printf "%.1f", $1 / 1e6}')
        strace -f -c -e trace=fcntl,pread64,newfstatat -o "$work/strace.txt" "${run[@]}" >/dev/null 2>&1
        calls=$(awk '/total/ {print $4}' "$work/strace.txt")
        printf 'tree %-4s national demo: %6s M instructions; the print makes %s file locks, reads and checks\n' \
          "$side" "$n" "$calls"
      done
      ;;
    print)
      for side in base new; do
        home=$base
        [ $side = new ] && home=$new
        demo "$home" "$side-100" --provinces 1 --centres-per-city 1 --rooms-per-centre 100
        for kind in plain photos; do
          flag=""
          [ $kind = photos ] && flag=--photos
          out="$work/$side-100-$kind.pdf"
          "$home/talven" print --home "$work/$side-100" $flag --quiet --out "$out"
          n=$(instructions "$home/talven" print --home "$work/$side-100" $flag --quiet --out "$out")
          printf 'print %-4s 100 rooms %-6s %8s M instructions\n' "$side" "$kind" "$n"
        done
      done
      for kind in plain photos; do
        a="$work/base-100-$kind.pdf" b="$work/new-100-$kind.pdf"
        if cmp -s <(pdftotext -layout "$a" -) <(pdftotext -layout "$b" -); then
          echo "print $kind: the text is the same"
        else
          echo "print $kind: THE TEXT DIFFERS"
        fi
        rm -rf "$work/png" && mkdir -p "$work/png"
        pdftoppm -png -r 150 "$a" "$work/png/a"
        pdftoppm -png -r 150 "$b" "$work/png/b"
        differ=0
        for f in "$work"/png/a-*.png; do
          g="$work/png/b-${f##*/a-}"
          same_pixels "$f" "$g" || differ=$((differ + 1))
        done
        echo "print $kind: $differ pages differ at 150 dpi"
      done
      ;;
    memory)
      # One demo for both builds (written by the new one): the queries do not
      # weigh here.
      for rooms in 100 900; do
        demo "$new" "distinct-$rooms" --provinces 1 --centres-per-city 1 --rooms-per-centre $rooms
      done
      for side in base new; do
        home=$base
        [ $side = new ] && home=$new
        for rooms in 100 900; do
          for format in pdf xlsx; do
            m=$(peak "$home/talven" print --home "$work/distinct-$rooms" --photos --quiet \
              --out "$work/$side-distinct-$rooms.$format")
            printf 'memory %-4s %3s rooms with photographs to %-4s peak %8s MB\n' "$side" "$rooms" "$format" "$m"
          done
        done
      done
      ;;
    preview)
      # One file for both builds, written by the base build.
      demo "$new" pool-900 --provinces 1 --centres-per-city 1 --rooms-per-centre 900 --photo-pool 500
      frp="$work/pool-900.frp"
      [ -s "$frp" ] || "$base/talven" print --home "$work/pool-900" --photos --quiet --out "$frp"
      size=$(du -m "$frp" | cut -f1)
      for side in base new; do
        home=$base
        [ $side = new ] && home=$new
        export QT_QPA_PLATFORM=offscreen
        cg="$work/$side-preview.callgrind"
        valgrind --tool=callgrind --callgrind-out-file="$cg" "$home/talven" preview "$frp" \
          --screenshot "$work/$side-preview.png" >/dev/null 2>&1
        n=$(callgrind_annotate "$cg" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d , |
          awk '{printf "%.1f", $1 / 1e6}')
        # The file's reading and the first page's drawing inside the whole
        # ("-": inlined into the command, no count of its own).
        inclusive=$(callgrind_annotate --inclusive=yes "$cg" 2>/dev/null)
        count() { grep -m1 "$1" <<< "$inclusive" | awk '{gsub(",", "", $1); printf "%.1f", $1 / 1e6}'; }
        load=$(count 'LoadPrepared(')
        draw=$(count 'TfrEMFPages::Draw(')
        load=${load:--}
        draw=${draw:--}
        m=$(peak "$home/talven" preview "$frp" --screenshot "$work/$side-preview.png")
        floor=$(instructions cat "$frp")
        printf 'preview %-4s 900-room photo .frp of %s MB: %8s M instructions in all, reading %s M, drawing %s M' \
          "$side" "$size" "$n" "$load" "$draw"
        printf ' (cat %s M), peak %s MB\n' "$floor" "$m"
      done
      ;;
    *) echo "unknown stage $stage" >&2; exit 2 ;;
  esac
done
