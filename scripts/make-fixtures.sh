#!/usr/bin/env bash
# Regenerates tests/fixtures: .xls files written by independent Debian programs (python3-xlwt,
# Spreadsheet::WriteExcel, Gnumeric's ssconvert, LibreOffice), broken files named by their defect, and the
# expected output of `murrelix-cli sheets` / `cat` for every good file, read by independent readers
# (python3-xlrd for sheet names and row counts; ssconvert and LibreOffice for the displayed text).
#
#   scripts/make-fixtures.sh [--force]
#
# A fixture whose expected outputs come out unchanged is left as it is, so that writers that stamp the
# time into a file do not churn the tree; --force replaces every file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
gen=$root/scripts/fixtures
dest=$root/tests/fixtures
force=0
[ "${1:-}" = "--force" ] && force=1

export LC_ALL=C.UTF-8 TZ=UTC
py=/usr/bin/python3
for tool in "$py" perl ssconvert soffice localedef; do
  command -v "$tool" >/dev/null || { echo "make-fixtures: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage broken=$work/broken
mkdir -p "$stage" "$broken" "$work/gnumeric-csv" "$work/lo-csv" "$work/locale"

# ssconvert takes the BIFF7 code page from the locale: a Russian one gives CODEPAGE 1251.
localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" 2>/dev/null || true
[ -d "$work/locale/ru_RU.UTF-8" ] || { echo "make-fixtures: localedef could not build ru_RU.UTF-8" >&2; exit 1; }

quiet() { "$@" 2> >(grep -v -e javaldx -e '^$' >&2); }

echo "writing fixtures"
"$py" "$gen/xlwt_fixtures.py" "$stage"
perl "$gen/writeexcel_fixtures.pl" "$stage"

"$py" "$gen/gnumeric_source.py" "$work/catalog.gnumeric"
"$py" "$gen/gnumeric_source.py" "$work/catalog-latin.gnumeric" --latin
ssconvert --recalc -T Gnumeric_Excel:excel_biff8 "$work/catalog.gnumeric" "$stage/ssconvert-biff8.xls"
ssconvert --recalc -T Gnumeric_Excel:excel_biff7 "$work/catalog-latin.gnumeric" "$stage/ssconvert-biff7.xls"
LOCPATH=$work/locale LC_ALL=ru_RU.UTF-8 \
  ssconvert --recalc -T Gnumeric_Excel:excel_biff7 "$work/catalog.gnumeric" "$stage/ssconvert-biff7-cp1251.xls"

# LibreOffice 7.4 cannot save BIFF5 ("MS Excel 95" is an import filter only), so all of its files are BIFF8.
quiet "$py" "$gen/lo_convert.py" "$work/lo-profile" \
  "$stage/ssconvert-biff8.xls" "$stage/libreoffice-biff8.xls" -- \
  "$stage/xlwt-numformats.xls" "$stage/libreoffice-numformats.xls" -- \
  "$stage/xlwt-sst-continue.xls" "$stage/libreoffice-sst-continue.xls" -- \
  "$stage/xlwt-cyrillic.xls" "$broken/encrypted.xls" "murrelix"

"$py" "$gen/cfb.py" repack-v4 "$stage/xlwt-cyrillic.xls" "$work/repacked-v4-sectors.xls"

echo "writing broken fixtures"
printf 'Artist,Album,Year\nКино,Группа крови,1988\n' > "$broken/not-compound.xls"
ssconvert -T Gnumeric_Excel:xlsx2 "$work/catalog.gnumeric" "$work/renamed.xlsx" 2>/dev/null
cp "$work/renamed.xlsx" "$broken/xlsx-renamed.xls"
"$py" "$gen/cfb.py" truncate "$stage/xlwt-numformats.xls" "$broken/truncated.xls"
"$py" "$gen/cfb.py" no-workbook-stream "$broken/no-workbook-stream.xls"
"$py" "$gen/cfb.py" cycle "$stage/xlwt-cyrillic.xls" "$broken/cycle.xls"

# Every broken file must be one that an independent reader refuses too.
"$py" - "$broken"/*.xls <<'EOF'
import sys, xlrd
for path in sys.argv[1:]:
    try:
        xlrd.open_workbook(path, formatting_info=True, logfile=open("/dev/null", "w"))
    except Exception:
        continue
    sys.exit("make-fixtures: xlrd reads %s, which should be broken" % path)
EOF

echo "reading them back with ssconvert and LibreOffice"
good=()
for f in "$stage"/*.xls; do
  n=$(basename "$f" .xls)
  good+=("$n.xls")
  ssconvert -S -T Gnumeric_stf:stf_assistant -O 'format=preserve separator=, eol=unix' \
    "$f" "$work/gnumeric-csv/$n.%n.csv" 2>/dev/null
done
# Token 9 "true" is "save cell contents as shown"; token 12 "-1" writes every sheet to NAME-SHEET.csv.
(cd "$stage" && quiet soffice "-env:UserInstallation=file://$work/lo-profile" --headless \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1' \
  --outdir "$work/lo-csv" "${good[@]}" >/dev/null)

echo "writing expected outputs"
"$py" "$gen/expected.py" "$stage" "$work/gnumeric-csv" "$work/lo-csv" "${good[@]}"

# xlrd 1.2.0 assumes a 512-byte header and LibreOffice 7.4 does not open 4096-byte sectors, so the v4 file
# takes the expected outputs of the file whose Workbook stream it holds, once ssconvert (libgsf) has shown
# that it reads the same from both.
ssconvert -S -T Gnumeric_stf:stf_assistant -O 'format=preserve separator=, eol=unix' \
  "$work/repacked-v4-sectors.xls" "$work/gnumeric-csv/v4.%n.csv" 2>/dev/null
for csv in "$work"/gnumeric-csv/xlwt-cyrillic.*.csv; do
  cmp -s "$csv" "$work/gnumeric-csv/v4.${csv##*/xlwt-cyrillic.}" ||
    { echo "make-fixtures: ssconvert reads the v4 repack differently from its source" >&2; exit 1; }
done
cp "$work/repacked-v4-sectors.xls" "$stage/"
for e in "$stage"/xlwt-cyrillic.sheets "$stage"/xlwt-cyrillic.*.cat; do
  cp "$e" "$stage/repacked-v4-sectors.${e##*/xlwt-cyrillic.}"
done

# Install. Files of other kinds in tests/fixtures are not ours and stay untouched.
mkdir -p "$dest"
changed=0
for f in "$stage"/*.xls; do
  n=$(basename "$f" .xls)
  same=1
  for e in "$stage/$n".sheets "$stage/$n".*.cat; do
    cmp -s "$e" "$dest/${e##*/}" || same=0
  done
  [ -e "$dest/$n.xls" ] || same=0
  if [ $force = 1 ] || [ $same = 0 ]; then
    rm -f "$dest/$n".*.cat
    cp "$f" "$stage/$n".sheets "$stage/$n".*.cat "$dest/"
    changed=$((changed + 1))
  fi
done
for f in "$broken"/*.xls; do
  if [ $force = 1 ] || [ ! -e "$dest/${f##*/}" ]; then
    cp "$f" "$dest/"
    changed=$((changed + 1))
  fi
done
cp "$stage/disagreements.txt" "$dest/"
echo "make-fixtures: ${#good[@]} good and $(find "$broken" -name "*.xls" | wc -l) broken fixtures, $changed replaced"
