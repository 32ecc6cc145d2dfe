#!/usr/bin/env bash
# Writes the reader's own small fixtures into tests/xls/data with independent writers (Spreadsheet::WriteExcel,
# python3-xlwt). The files are committed; run this again only to change them.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/data"
mkdir -p "$out"

# Chart substreams: a chart embedded in a worksheet (BOF..EOF inside the sheet) and a chart sheet between two
# worksheets.
perl -MSpreadsheet::WriteExcel -e '
    my $wb = Spreadsheet::WriteExcel->new($ARGV[0]) or die;
    my $data = $wb->add_worksheet("Data");
    $data->write_row(0, 0, ["Artist", "Year"]);
    $data->write_col(1, 0, ["Kino", "Aria", "ABBA"]);
    $data->write_col(1, 1, [1988, 1987, 1976]);
    my $embedded = $wb->add_chart(type => "column", embedded => 1);
    $embedded->add_series(values => "=Data!\$B\$2:\$B\$4", categories => "=Data!\$A\$2:\$A\$4");
    $data->insert_chart("D2", $embedded);
    my $sheet = $wb->add_chart(type => "line", name => "Chart");
    $sheet->add_series(values => "=Data!\$B\$2:\$B\$4");
    my $after = $wb->add_worksheet("After");
    $after->write(4, 1, "below the chart sheet");
    $wb->close;
' "$out/writeexcel-chart.xls"

# Used range and text edge cases: formatted blanks far below the data, overwritten cells, control characters
# and backslashes in text, a protected sheet, numbers that are and are not RK-exact.
/usr/bin/python3 - "$out/xlwt-edges.xls" <<'PY'
import sys
import xlwt

wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("Края", cell_overwrite_ok=True)
ws.write(0, 0, "first")
ws.write(0, 0, "overwritten")
ws.write(1, 0, "tab\there")
ws.write(1, 1, "line\nbreak\r\\end")
for i, v in enumerate([0.1, -0.0, 1e300, 123456789.125, -2 ** 29, 2 ** 29, 1.23e-305, 0.01]):
    ws.write(2 + i, 2, v)
ws.write(40, 3, None, xlwt.easyxf("pattern: pattern solid, fore_colour yellow;"))
ws.protect = True
other = wb.add_sheet("Пусто")
wb.save(sys.argv[1])
PY
echo "written to $out"
