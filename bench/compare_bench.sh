#!/usr/bin/env bash
# The comparison runs of murrelix-cli end to end (process start, reading both catalogs, the run, writing the
# report) beside libfreexl reading the same two files and pandas + xlrd doing the same wish list, and the
# duplicates inside the Master at three sizes to show that the time per row does not grow.
#
#   bench/compare_bench.sh BINDIR DATADIR       (scripts/bench.sh calls it with its release build)
#
# DATADIR holds master.xls, slave.xls and dups.xls from bench/gen_catalog.py; missing ones are made.
# Figures only: nothing here passes or fails on speed.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=${LC_ALL:-C.UTF-8}
bin=${1:?usage: compare_bench.sh BINDIR DATADIR}
data=${2:?usage: compare_bench.sh BINDIR DATADIR}
py=/usr/bin/python3
cli=$bin/murrelix-cli
runs=${MURRELIX_BENCH_RUNS:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$data"
catalog() { # name, gen_catalog.py options
  [ -s "$data/$1" ] && return
  echo "generating $data/$1" >&2
  "$py" bench/gen_catalog.py "$data/$1.tmp" "${@:2}"
  mv "$data/$1.tmp" "$data/$1"
}
catalog master.xls --kind master
catalog slave.xls --kind slave
catalog dups.xls --kind dups
catalog dups-16384.xls --kind dups --rows 16384
catalog dups-32768.xls --kind dups --rows 32768

# best COMMAND...: the shortest wall time of $runs runs, in seconds; the command's output of the last run
# is kept in $scratch/last.
best() {
  local b="" t0 t1 t
  for _ in $(seq "$runs"); do
    t0=$(date +%s%N)
    "$@" >"$scratch/last" 2>&1
    t1=$(date +%s%N)
    t=$(( t1 - t0 ))
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  "$py" -c "print('%.3f' % ($b / 1e9))"
}
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p" | head -1; }
calc() { "$py" -c "print($1)"; }
row() { printf '  %-58s %s\n' "$1" "$2"; }

master=$data/master.xls
slave=$data/slave.xls
report=$scratch/report.xls

wish=$(best "$cli" wishlist --master "$master" --slave "$slave" --out "$report")
wish_found=$(cat "$scratch/last")
wish_exact=$(best "$cli" wishlist --master "$master" --slave "$slave" --exact --out "$report")
wish_exact_found=$(cat "$scratch/last")
wish_noout=$(best "$cli" wishlist --master "$master" --slave "$slave")
slavedup=$(best "$cli" slave-duplicates --master "$master" --slave "$slave" --out "$report")
slavedup_found=$(cat "$scratch/last")

freexl=n/a
if [ -x "$bin/bench_freexl_read" ]; then
  # The peer reads one file per call; its best-of times for the two files are added.
  fm=$(field seconds "$("$bin/bench_freexl_read" "$master" 3)")
  fs=$(field seconds "$("$bin/bench_freexl_read" "$slave" 3)")
  freexl=$(calc "'%.3f' % ($fm + $fs)")
fi
pandas_out=$("$py" bench/pandas_wishlist.py "$master" "$slave")
pandas=$(field seconds "$pandas_out")

echo
echo "Comparing $master and $slave (65,536 rows x 8 columns each), best of $runs runs, wall time"
row "murrelix-cli wishlist --out, s" "$wish  ($wish_found)"
row "murrelix-cli wishlist --exact --out, s" "$wish_exact  ($wish_exact_found)"
row "murrelix-cli wishlist without a report file, s" "$wish_noout"
row "murrelix-cli slave-duplicates --out, s" "$slavedup  ($slavedup_found)"
row "libfreexl reading both files, s" "$freexl"
if [ "$freexl" != n/a ]; then
  row "wishlist / libfreexl (target <= 1.5)" "$(calc "round($wish / $freexl, 3)")"
fi
row "pandas + xlrd wish list, s" "$pandas  ($(field rows "$pandas_out") rows, keys lower-cased, not normalised)"
row "pandas / wishlist --exact (target >= 15)" "$(calc "round($pandas / $wish_exact, 1)")"
row "pandas / wishlist (target >= 15)" "$(calc "round($pandas / $wish, 1)")"

echo
echo "Duplicates inside the Master (10 % of rows in groups of 2 to 5), murrelix-cli master-duplicates --out"
for f in dups-16384.xls dups-32768.xls dups.xls; do
  t=$(best "$cli" master-duplicates --master "$data/$f" --out "$report")
  rows=$("$py" -c "import xlrd; print(xlrd.open_workbook('$data/$f', on_demand=True).sheet_by_index(0).nrows)")
  row "$f: $rows rows, s (us per row)" "$t  ($(calc "round($t * 1e6 / $rows, 2)"))  $(cat "$scratch/last")"
done

if [ -x "$bin/bench_compare" ]; then
  echo
  echo "Inside one process: opening the catalogs, the run, saving the report"
  "$bin/bench_compare" "$master" "$slave" | sed 's/^/  /'
  "$bin/bench_compare" --master-duplicates "$data/dups-16384.xls" "$data/dups-32768.xls" "$data/dups.xls" |
    sed 's/^/  /'
fi
