#!/usr/bin/env bash
# The batch print at national size, not a test: `talven print --all` to PDF
# files, plain, with --jobs 2, on demo installations of about 10,000,
# 100,000 and 1,000,000 candidates (the same centre shape, 27 rooms of 30,
# only the number of centres grows), then one province of the largest with
# photographs. For each: the wall time of the whole command and the
# processor time of it and its workers (on a shared machine the wall time
# follows the load; the processor time over the jobs is what an idle
# machine's wall time comes to), pages per second, the peak memory of a
# worker and of the parent (from the run's own summary, which reads them
# from the kernel's accounting), and how the time grows with the candidates
# (linear: ten times the candidates within 1.1 times ten times the time).
#
#   bench/batch_print.sh HOME [WORK] [SIZES]
#     HOME   the release build's home folder (build/release/home)
#     WORK   where the demos and sheets go (default /tmp/talven-batch-bench;
#            the million-candidate demo takes about 1 GB with its sheets)
#     SIZES  any of 10k 100k 1m (default "10k 100k 1m")
#
# Figures on the 2-core development machine (release build, the program's
# own PDF writer, --jobs 2; the machine shared, load 5 to 8):
#   size  candidates  pages  wall-s  cpu-s  worker-MB  parent-MB
#   10k        9,481    323     0.5    0.5       46.4       24.1
#   100k      98,147  3,347     5.1    4.6       46.9       24.1
#   1m       982,294 33,479   108.8   63.0       47.2       26.6
#   province 11 of 1m with photographs: 31,654 candidates, 1,079 pages,
#   6.6 s, worker 54.5 MB, parent 26.2 MB; photo folder 41 MB.
# The same machine idle, after the merge of the faster output path:
#   size  candidates  pages  wall-s  cpu-s  worker-MB  parent-MB
#   10k        9,481    323     0.2    0.4       46.6       25.5
#   100k      98,147  3,347     1.8    3.4       48.2       26.3
#   1m       982,294 33,479    20.6   39.4       47.6       26.6
#   province 11 of 1m with photographs: 1.4 s, worker 53.3 MB.
#   Time per candidate against 10k: 100k 0.80, 1m 0.93 (processor).
# A worker's memory stays at 47 MB from 12 to 1,240 centres.
# Growth: the whole-run figures mix the fixed start-up (large at 10k) with
# the load of the moment. Measured side by side, A B A B, the same number
# of candidates (124 centres, about 100,000) from the 100k and from the 1m
# database, one worker, cost 1.06 times the processor time per candidate
# from the larger database. Nearly all of that is the candidate query's
# "a.kd+a.kch not in (select kddm+bskch from t_bshhkc)": it reads every
# merged room of the whole database each time it runs, once for every
# room, so it grows with the nation (about 0.16 ms a room at 828 merged
# rooms, 5 s of the national run; a build without that clause, for the
# measurement only, gives 1.00 in the same comparison). No index serves it (an IN over an
# expression is built into a temporary table on every run); the other
# queries (the rooms of a centre, the merged rooms, the tree, the
# settings) all search by index. Since then the SQLite adaptation turns that
# clause into an indexed "exists" on the demo's schema (bench/stages.md).
set -euo pipefail
home="$(cd "$1" && pwd)"
work="${2:-/tmp/talven-batch-bench}"
sizes="${3:-10k 100k 1m}"
talven="$home/talven"
jobs="${JOBS:-2}"
mkdir -p "$work"

# centres per city and provinces for each size (4 cities a province).
shape() {
  case "$1" in
    10k) echo "--provinces 3 --centres-per-city 1" ;;
    100k) echo "--provinces 31 --centres-per-city 1" ;;
    1m) echo "--provinces 31 --centres-per-city 10" ;;
    *) echo "unknown size $1" >&2; exit 2 ;;
  esac
}

declare -A seconds cpu candidates
printf '%-6s %10s %8s %8s %8s %9s %10s %10s\n' size candidates pages wall-s cpu-s pages/s worker-MB parent-MB
for size in $sizes; do
  demo="$work/$size"
  if [ ! -s "$demo/exam.db" ]; then
    # shellcheck disable=SC2046
    "$talven" demo-db --out "$demo" $(shape "$size") --rooms-per-centre 27 --photo-pool 500 >/dev/null 2>&1
  fi
  rm -rf "$demo/sheets"
  /usr/bin/time -f "%e %U %S" -o "$demo/time.txt" \
    "$talven" print --home "$demo" --all --jobs "$jobs" --out-dir "$demo/sheets" > "$demo/summary.txt" 2>/dev/null
  read -r s user sys < "$demo/time.txt"
  c=$(echo "$user + $sys" | bc -l)
  line=$(head -n 1 "$demo/summary.txt")
  pages=$(sed -n 's/.* files, \([0-9]*\) pages.*/\1/p' <<< "$line")
  cands=$(sed -n 's/.* pages, \([0-9]*\) candidates.*/\1/p' <<< "$line")
  read -r wmb pmb < <(sed -n 's/^peak memory: worker \([0-9.]*\) MB, parent \([0-9.]*\) MB/\1 \2/p' "$demo/summary.txt")
  seconds[$size]=$s
  cpu[$size]=$c
  candidates[$size]=$cands
  printf '%-6s %10s %8s %8.1f %8.1f %9.0f %10s %10s\n' "$size" "$cands" "$pages" "$s" "$c" \
    "$(echo "$pages / $s" | bc -l)" "$wmb" "$pmb"
done

# Growth: time per candidate against the smallest size measured.
first=""
for size in $sizes; do
  if [ -z "$first" ]; then first=$size; continue; fi
  wall=$(echo "(${seconds[$size]} / ${candidates[$size]}) / (${seconds[$first]} / ${candidates[$first]})" | bc -l)
  proc=$(echo "(${cpu[$size]} / ${candidates[$size]}) / (${cpu[$first]} / ${candidates[$first]})" | bc -l)
  printf 'time per candidate, %s against %s: wall %.2f, processor %.2f (linear: at most 1.10)\n' "$size" "$first" \
    "$wall" "$proc"
done

# One province of the largest demo, with photographs.
last=${sizes##* }
demo="$work/$last"
rm -rf "$demo/photo-sheets"
start=$(date +%s.%N)
"$talven" print --home "$demo" --province 11 --photos --jobs "$jobs" --out-dir "$demo/photo-sheets" \
  > "$demo/photo-summary.txt" 2>/dev/null
end=$(date +%s.%N)
echo "province 11 with photographs ($last demo), $(echo "$end - $start" | bc -l | xargs printf '%.1f') s:"
cat "$demo/photo-summary.txt"
du -sh "$demo/相片" | sed 's/^/photo folder: /'
