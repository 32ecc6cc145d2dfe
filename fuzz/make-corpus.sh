#!/usr/bin/env bash
# Writes the seed corpus (fuzz/corpus) with independent writers, plus hand-broken copies. The files are
# committed; run this again only to change them. Needs python3-xlwt, gnumeric and Spreadsheet::WriteExcel.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/corpus"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

/usr/bin/python3 - "$out" <<'PY'
import datetime, sys
import xlwt
out = sys.argv[1]

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Типы")
ws.write(0, 0, "text"); ws.write(0, 1, 42); ws.write(0, 2, 0.5); ws.write(0, 3, -123456.789)
ws.write(1, 0, True); ws.write(1, 1, xlwt.Formula("B1*2")); ws.write(1, 2, xlwt.Formula('"a"&"b"'))
ws.write(2, 0, datetime.date(1999, 12, 31), xlwt.easyxf(num_format_str="dd.mm.yyyy"))
ws.write(2, 1, 0.25, xlwt.easyxf(num_format_str="[h]:mm:ss"))
ws.write(2, 2, 1234.5, xlwt.easyxf(num_format_str='#,##0.00 "₽";[Red]-#,##0.00 "₽"'))
ws.write(5, 4, None, xlwt.easyxf("pattern: pattern solid;"))
ws.col(0).width = 5000
ws.row(3).height_mismatch = True; ws.row(3).height = 600
hidden = wb.add_sheet("Hidden"); hidden.write(0, 0, "h"); hidden.visibility = 1
wb.save(out + "/xlwt-cell-types.xls")

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("SST")
for i in range(400):
    ws.write(i, 0, "Исполнитель %d" % i)
    ws.write(i, 1, "album-%d" % (i * 7))
ws.write(0, 2, "Ж" * 5000)
wb.save(out + "/xlwt-sst-continue.xls")
PY

printf 'Исполнитель,Альбом,Год\nКино,Группа крови,1988\nАрия,Герой асфальта,1987\n' > "$tmp/c.csv"
mkdir -p "$tmp/loc"
localedef -i ru_RU -f CP1251 "$tmp/loc/ru_RU.CP1251" 2>/dev/null || true
LOCPATH="$tmp/loc" LC_ALL=ru_RU.CP1251 ssconvert -T Gnumeric_Excel:excel_biff7 "$tmp/c.csv" "$out/ssconvert-biff7-cp1251-mini-stream.xls" 2>/dev/null
ssconvert -T Gnumeric_Excel:excel_biff8 "$tmp/c.csv" "$out/ssconvert-biff8-mini-stream.xls" 2>/dev/null
cp "$here/../tests/xls/data/writeexcel-chart.xls" "$out/writeexcel-chart-substreams.xls"

# Bare BIFF streams (the reader accepts them without a compound file) and hand-broken compound files.
/usr/bin/python3 - "$out" <<'PY'
import struct, sys
import xlrd.compdoc as compdoc
out = sys.argv[1]
def stream(path, name):
    data = open(path, "rb").read()
    return compdoc.CompDoc(data, logfile=open("/dev/null", "w")).get_named_stream(name)
open(out + "/bare-biff8-stream.bin", "wb").write(stream(out + "/xlwt-cell-types.xls", "Workbook"))
open(out + "/bare-biff5-stream.bin", "wb").write(stream(out + "/ssconvert-biff7-cp1251-mini-stream.xls", "Book"))

data = bytearray(open(out + "/xlwt-cell-types.xls", "rb").read())
ssz = 512
first_fat = struct.unpack_from("<I", data, 0x4C)[0]
fat_at = (first_fat + 1) * ssz
cyc = bytearray(data)
struct.pack_into("<I", cyc, fat_at + 4 * 3, 1)  # sector 3 links back to sector 1
open(out + "/broken-fat-cycle.xls", "wb").write(cyc)
open(out + "/broken-truncated.xls", "wb").write(data[: len(data) // 2])
dir_loop = bytearray(data)
dir_at = (struct.unpack_from("<I", data, 0x30)[0] + 1) * ssz
struct.pack_into("<I", dir_loop, dir_at + 128 + 0x48, 1)  # the first child is its own right sibling
open(out + "/broken-directory-loop.xls", "wb").write(dir_loop)
PY
ls -la "$out"
