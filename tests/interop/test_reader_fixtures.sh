#!/usr/bin/env bash
# Reads every fixture with murrelix-cli and compares with what independent readers saw in it
# (scripts/make-fixtures.sh wrote NAME.sheets and NAME.<sheet number>.cat from xlrd, ssconvert and
# LibreOffice). Broken fixtures must fail cleanly: exit status 1 and one line on stderr naming the file.
#
#   test_reader_fixtures.sh BINDIR FIXTURES
set -uo pipefail
bin=${1:?usage: $0 BINDIR FIXTURES}/murrelix-cli
fixtures=${2:?usage: $0 BINDIR FIXTURES}
export LC_ALL=C.UTF-8
[ -x "$bin" ] || { echo "no $bin" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAIL: $1"
  [ -n "${2:-}" ] && sed -n '1,15s/^/    /p' "$2"
}

# A reader that follows a looping chain never returns: bound every run.
run() { timeout 30 "$bin" "$@" </dev/null >"$work/out" 2>"$work/err"; }

expect_output() { # label expected-file args...
  local label=$1 expected=$2
  shift 2
  run "$@"
  local status=$?
  if [ $status -ne 0 ]; then
    printf 'exit status %d\n' "$status" | cat - "$work/err" >"$work/why"
    fail "$label" "$work/why"
  elif diff -u --label expected --label murrelix-cli "$expected" "$work/out" >"$work/diff"; then
    pass
  else
    fail "$label" "$work/diff"
  fi
}

expect_file_error() { # label file-name-to-find args...
  local label=$1 name=$2
  shift 2
  run "$@"
  local status=$? lines
  lines=$(wc -l <"$work/err")
  if [ $status -ne 1 ]; then
    printf 'exit status %d, expected 1\n' "$status" | cat - "$work/err" >"$work/why"
    fail "$label" "$work/why"
  elif [ "$lines" -ne 1 ] || [ -s "$work/out" ]; then
    printf '%d lines on stderr and %d bytes on stdout, expected one line and nothing\n' "$lines" \
      "$(wc -c <"$work/out")" | cat - "$work/err" >"$work/why"
    fail "$label" "$work/why"
  elif ! grep -qF -- "$name" "$work/err"; then
    printf 'the message does not name %s\n' "$name" | cat - "$work/err" >"$work/why"
    fail "$label" "$work/why"
  else
    pass
  fi
}

good=0
for sheets in "$fixtures"/*.sheets; do
  base=${sheets%.sheets}
  file=$base.xls
  name=${file##*/}
  [ -e "$file" ] || { fail "$name: expected outputs without the fixture"; continue; }
  good=$((good + 1))
  expect_output "$name: sheets" "$sheets" sheets "$file"
  index=0
  while IFS=$'\t' read -r sheet _; do
    index=$((index + 1))
    expect_output "$name: cat --sheet '$sheet'" "$base.$index.cat" cat "$file" --sheet "$sheet"
  done <"$sheets"
  # Without --sheet the first sheet is read, whichever sheet the file has active.
  expect_output "$name: cat" "$base.1.cat" cat "$file"
done
[ $good -gt 0 ] || fail "no fixtures with expected outputs in $fixtures"

for defect in not-compound xlsx-renamed truncated no-workbook-stream encrypted cycle; do
  file=$fixtures/$defect.xls
  if [ -e "$file" ]; then
    expect_file_error "$defect.xls: sheets" "$defect.xls" sheets "$file"
    expect_file_error "$defect.xls: cat" "$defect.xls" cat "$file"
  else
    fail "missing broken fixture $defect.xls"
  fi
done
expect_file_error "missing file" "no-such-file.xls" sheets "$work/no-such-file.xls"

# Usage errors are status 2, not file errors.
for args in "" "sheets" "cat" "frobnicate $fixtures/xlwt-cyrillic.xls"; do
  # shellcheck disable=SC2086 # the words are the arguments
  run $args
  status=$?
  if [ $status -eq 2 ]; then pass; else
    printf 'exit status %d, expected 2\n' "$status" | cat - "$work/err" >"$work/why"
    fail "usage: murrelix-cli $args" "$work/why"
  fi
done

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
