#!/usr/bin/python3
"""Prints every cell of an .xls file as python3-xlrd reads it, for ReaderFilesTest to compare with.

S<TAB>name<TAB>nrows            one per worksheet, in workbook order
C<TAB>row<TAB>col<TAB>kind<TAB>value
kind: s text, n number (repr, so it round-trips), b boolean, e error code, blank
Text escapes backslash, tab, LF and CR as \\\\, \\t, \\n, \\r.
"""
import sys

import xlrd


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def main(path):
    # formatting_info makes xlrd keep formatted blanks, which count for the used range.
    book = xlrd.open_workbook(path, formatting_info=path.endswith(".xls") and not book_is_biff5(path))
    out = []
    for sheet in book.sheets():
        out.append("S\t%s\t%d" % (escape(sheet.name), sheet.nrows))
        for r in range(sheet.nrows):
            for c in range(sheet.row_len(r)):
                cell = sheet.cell(r, c)
                t = cell.ctype
                if t == xlrd.XL_CELL_EMPTY:
                    continue
                if t == xlrd.XL_CELL_TEXT:
                    out.append("C\t%d\t%d\ts\t%s" % (r, c, escape(cell.value)))
                elif t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    out.append("C\t%d\t%d\tn\t%r" % (r, c, float(cell.value)))
                elif t == xlrd.XL_CELL_BOOLEAN:
                    out.append("C\t%d\t%d\tb\t%d" % (r, c, int(cell.value)))
                elif t == xlrd.XL_CELL_ERROR:
                    out.append("C\t%d\t%d\te\t%d" % (r, c, int(cell.value)))
                elif t == xlrd.XL_CELL_BLANK:
                    out.append("C\t%d\t%d\tblank\t" % (r, c))
    sys.stdout.write("\n".join(out) + "\n")


def book_is_biff5(path):
    # xlrd's formatting_info is not implemented for BIFF5/7; it keeps blanks there regardless.
    try:
        return xlrd.open_workbook(path, on_demand=True).biff_version < 80
    except Exception:
        return False


if __name__ == "__main__":
    main(sys.argv[1])
