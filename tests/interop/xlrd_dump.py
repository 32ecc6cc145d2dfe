#!/usr/bin/python3
"""Prints what python3-xlrd reads from .xls files, one fact a line, for tests to compare with what they wrote.

Usage: xlrd_dump.py FILE...   Each file's facts are preceded by "file PATH". Text is JSON-quoted and numbers
are the hex of their IEEE bits, so nothing is lost or rounded on the way.
"""
import json
import struct
import sys

import xlrd

KINDS = {xlrd.XL_CELL_TEXT: 's', xlrd.XL_CELL_NUMBER: 'n', xlrd.XL_CELL_DATE: 'd',
         xlrd.XL_CELL_BOOLEAN: 'b', xlrd.XL_CELL_ERROR: 'e', xlrd.XL_CELL_BLANK: '_'}


def q(text):
    return json.dumps(text, ensure_ascii=False)


def value(cell):
    if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
        return struct.pack('<d', cell.value)[::-1].hex()
    if cell.ctype == xlrd.XL_CELL_TEXT:
        return q(cell.value)
    if cell.ctype in (xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_ERROR):
        return str(int(cell.value))
    return '-'


def dump(path):
    out = sys.stdout
    book = xlrd.open_workbook(path, formatting_info=True, logfile=sys.stderr)
    print('file', path, file=out)
    print('datemode', book.datemode, file=out)
    for i, f in enumerate(book.font_list):
        print('font', i, 'height=%d' % f.height, 'weight=%d' % f.weight, 'italic=%d' % f.italic,
              'underline=%d' % f.underline_type, 'colour=%d' % f.colour_index, 'name=' + q(f.name), file=out)
    for f in book.format_list:
        print('format', f.format_key, q(f.format_str), file=out)
    for i, x in enumerate(book.xf_list):
        print('xf', i, 'font=%d' % x.font_index, 'format=%d' % x.format_key, 'style=%d' % x.is_style,
              'parent=%d' % x.parent_style_index, 'locked=%d' % x.protection.cell_locked,
              'halign=%d' % x.alignment.hor_align, 'wrap=%d' % x.alignment.text_wrapped, file=out)
    for s in book.sheets():
        print('sheet', s.number, q(s.name), 'visibility=%d' % s.visibility, 'selected=%d' % s.sheet_selected,
              'active=%d' % s.sheet_visible, 'rows=%d' % s.nrows, 'cols=%d' % s.ncols,
              'defcolwidth=%s' % s.defcolwidth, file=out)
        for colx in sorted(s.colinfo_map):
            c = s.colinfo_map[colx]
            print('col', s.number, colx, 'width=%d' % c.width, 'xf=%d' % c.xf_index, 'hidden=%d' % c.hidden,
                  file=out)
        for rowx in sorted(s.rowinfo_map):
            r = s.rowinfo_map[rowx]
            print('row', s.number, rowx, 'height=%d' % r.height, 'custom=%d' % r.height_mismatch,
                  'hidden=%d' % r.hidden, 'xf=%d' % r.xf_index, file=out)
        for rowx in range(s.nrows):
            for colx, cell in enumerate(s.row(rowx)):
                if cell.ctype == xlrd.XL_CELL_EMPTY:
                    continue
                print('cell', s.number, rowx, colx, KINDS[cell.ctype], value(cell), 'xf=%d' % cell.xf_index,
                      file=out)


for p in sys.argv[1:]:
    dump(p)
