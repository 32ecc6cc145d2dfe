#!/bin/bash
# Runs the batch tool's comparisons on the golden cases in tests/golden and reads each report back with
# python3-xlrd, an independent reader. Usage: test_golden.sh BINDIR FIXTURES
set -u
BINDIR=$(cd "${1:?usage: test_golden.sh BINDIR FIXTURES}" && pwd)
GOLDEN=$(cd "$(dirname "$0")/../golden" && pwd)
CLI="$BINDIR/murrelix-cli"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

passed=0
failed=0
for dir in "$GOLDEN"/*/; do
    name=$(basename "$dir")
    for action in wishlist slave-duplicates master-duplicates; do
        expected="$dir/$action.json"
        [ -f "$expected" ] || continue
        # Copies of the inputs: a run must leave its catalogs untouched, which is checked below.
        mkdir -p "$WORK/$name"
        cp -r "$dir"/. "$WORK/$name/"
        mapfile -d '' words < <(/usr/bin/python3 - "$dir/case.json" "$action" <<'PY'
import json, os, sys
path, action = sys.argv[1], sys.argv[2]
case = json.load(open(path)) if os.path.exists(path) else {}
words = ["--master", case.get("masterFile", "master.xls")] + case.get("masterArgs", [])
if action != "master-duplicates":
    words += ["--slave", case.get("slaveFile", "slave.xls")] + case.get("slaveArgs", [])
words += case.get("args", [])
print("".join(w + "\0" for w in words), end="")
PY
)
        report="$WORK/$name/$action-report.xls"
        out=$( cd "$WORK/$name" && "$CLI" "$action" "${words[@]}" --out "$report" 2>"$WORK/stderr" )
        status=$?
        if [ $status -ne 0 ]; then
            echo "FAIL $name/$action: exit $status: $(cat "$WORK/stderr")"
            failed=$((failed + 1))
            continue
        fi
        if /usr/bin/python3 - "$expected" "$report" "$out" "$dir" "$WORK/$name" <<'PY'
import filecmp, glob, json, os, sys
import xlrd
expected_path, report_path, stdout, source_dir, work_dir = sys.argv[1:6]
expected = json.load(open(expected_path))
problems = []
if stdout != expected["stdout"]:
    problems.append("stdout %r, expected %r" % (stdout, expected["stdout"]))
book = xlrd.open_workbook(report_path, formatting_info=True)
if book.sheet_names() != ["Out"]:
    problems.append("sheets %r, expected ['Out']" % book.sheet_names())
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    values = list(sheet.row_values(r))
    while values and values[-1] == "":
        values.pop()
    rows.append(values)
if rows != expected["rows"]:
    problems.append("rows\n  got      %r\n  expected %r" % (rows, expected["rows"]))
for r in expected.get("boldRows", []):
    xf = book.xf_list[sheet.cell_xf_index(r - 1, 0)]
    if not book.font_list[xf.font_index].bold:
        problems.append("row %d is not bold" % r)
for source in glob.glob(os.path.join(source_dir, "**", "*.xls"), recursive=True):
    name = os.path.relpath(source, source_dir)
    if not filecmp.cmp(source, os.path.join(work_dir, name), shallow=False):
        problems.append("%s was changed" % name)
for p in problems:
    print("   ", p)
sys.exit(1 if problems else 0)
PY
        then
            passed=$((passed + 1))
        else
            echo "FAIL $name/$action"
            failed=$((failed + 1))
        fi
    done
done

# The report never replaces a catalog, however its path is spelled.
mkdir -p "$WORK/guard"
cp "$GOLDEN/basic/master.xls" "$GOLDEN/basic/slave.xls" "$WORK/guard/"
( cd "$WORK/guard" && "$CLI" wishlist --master master.xls --slave slave.xls --out ./../guard/slave.xls >/dev/null 2>&1 )
status=$?
if [ $status -eq 2 ] && cmp -s "$GOLDEN/basic/slave.xls" "$WORK/guard/slave.xls"; then
    passed=$((passed + 1))
else
    echo "FAIL guard: --out naming the Slave file gave exit $status"
    failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
