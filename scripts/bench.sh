#!/usr/bin/env bash
# Builds the benchmarks in release, makes the benchmark catalogs once (build/bench-data/), runs our reader
# beside its peers (libfreexl, python3-xlrd, pandas) and prints one table.
#
#   scripts/bench.sh            MURRELIX_BENCH_BUILD=DIR picks another build folder (default build/release)
#
# Figures only: nothing here passes or fails on speed.
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C.UTF-8
py=/usr/bin/python3
build=${MURRELIX_BENCH_BUILD:-build/release}
data=build/bench-data
bin=$build/bin

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURRELIX_BENCH=ON >/dev/null
have_ours=1 have_freexl=1
cmake --build "$build" --target bench_read >/dev/null ||
  { echo "bench.sh: bench_read does not build yet; running the peers only" >&2; have_ours=0; }
cmake --build "$build" --target bench_freexl_read >/dev/null 2>&1 || have_freexl=0

mkdir -p "$data"
# Catalogs are made once; a changed generator makes them again.
stamp=$(sha1sum bench/gen_catalog.py | cut -d' ' -f1)
[ "$(cat "$data/.generator" 2>/dev/null)" = "$stamp" ] || rm -f "$data"/*.xls
echo "$stamp" >"$data/.generator"
catalog() { # name, gen_catalog.py options
  local out=$data/$1
  shift
  [ -s "$out" ] && return
  echo "generating $out" >&2
  "$py" bench/gen_catalog.py "$out.tmp" "$@"
  mv "$out.tmp" "$out"
}
catalog master.xls --kind master
catalog master-nodate.xls --kind master --no-date
catalog slave.xls --kind slave
catalog dups.xls --kind dups

# field NAME "key=value ..." prints the value of NAME.
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p" | head -1; }
calc() { "$py" -c "print($1)" 2>/dev/null || echo "n/a"; }

master=$data/master.xls
ours="" ours_nodate="" freexl=""
if [ $have_ours = 1 ]; then
  ours=$("$bin/bench_read" "$master" 5)
  ours_nodate=$("$bin/bench_read" "$data/master-nodate.xls" 5)
fi
[ $have_freexl = 1 ] && freexl=$("$bin/bench_freexl_read" "$master" 3)
xlrd=$("$py" bench/xlrd_read.py "$master")
xlrd_values=$(grep 'formatting_info=False' <<<"$xlrd")
xlrd_formatting=$(grep 'formatting_info=True' <<<"$xlrd")
pandas=$("$py" bench/pandas_wishlist.py "$master" "$data/slave.xls")

na() { [ -n "$1" ] && echo "$1" || echo "n/a"; }
our_mbs=$(na "$(field mb_per_s "$ours")")
freexl_mbs=$(na "$(field mb_per_s "$freexl")")
ratio=n/a
[ -n "$ours" ] && [ -n "$freexl" ] && ratio=$(calc "round($our_mbs / $freexl_mbs, 1)")x
ns_date=$(na "$(field ns_per_cell "$ours")")
ns_nodate=$(na "$(field ns_per_cell "$ours_nodate")")
slowdown=n/a
[ -n "$ours" ] && slowdown=$(calc "'%+.0f %%' % (($ns_date / $ns_nodate - 1) * 100)")
file_mb=$(stat -c %s "$master" | awk '{printf "%.2f", $1 / 1e6}')
peak=$(na "$(field peak_rss_mb "$ours")")
base=$(na "$(field base_rss_mb "$ours")")
mem_ratio=n/a
[ -n "$ours" ] && mem_ratio=$(calc "round(($peak - $base) / $file_mb, 2)")x

row() { printf '  %-52s %s\n' "$1" "$2"; }
echo
echo "Reading $master ($file_mb MB, $(field cells "$xlrd_values") cells), best of several runs"
row "our reader + displayed text of every cell, MB/s" "$our_mbs  ($(na "$(field seconds "$ours")") s)"
row "libfreexl (values only), MB/s" "$freexl_mbs  ($(na "$(field seconds "$freexl")") s)"
row "ours / libfreexl" "$ratio"
row "xlrd, values only, s" "$(field seconds "$xlrd_values")"
row "xlrd, formatting_info, s" "$(field seconds "$xlrd_formatting")"
row "date column: ns per cell with / without" "$ns_date / $ns_nodate  ($slowdown)"
row "peak RSS (program base), MB" "$peak  ($base)"
row "peak RSS over base / file size" "$mem_ratio"
row "pandas wish list, master x slave, s" "$(field seconds "$pandas")  ($(field rows "$pandas") rows)"

# The comparison runs end to end beside libfreexl and pandas, and the duplicates search at three sizes.
if cmake --build "$build" --target murrelix-cli bench_compare >/dev/null 2>&1; then
  bash bench/compare_bench.sh "$bin" "$data"
else
  echo "bench.sh: murrelix-cli does not build; no comparison figures" >&2
fi

# The host (copy and save against reading), the writer, and the windows: each prints its own figures.
others() { # target, then its arguments
  if cmake --build "$build" --target "$1" >/dev/null 2>&1; then
    echo; echo "$1"
    QT_QPA_PLATFORM=offscreen "$bin/$1" "${@:2}"
  else
    echo "bench.sh: $1 does not build" >&2
  fi
}
others bench_host_copy "$(realpath "$data/master.xls")"
others bench_write "$data/master.xls"
others bench_gui_wishlist "$data/master.xls" "$data/slave.xls"
