#!/usr/bin/python3
"""Reads every cell of every sheet of FILE with python3-xlrd and prints the seconds it took, once with
values only and once with formatting_info (which also decodes XF, FONT and FORMAT records and keeps BLANK
cells, the closer match to what our reader does).

    xlrd_read.py FILE
"""
import sys
import time

import xlrd


def read(path, formatting):
    start = time.perf_counter()
    book = xlrd.open_workbook(path, formatting_info=formatting)
    cells = 0
    for sheet in book.sheets():
        for r in range(sheet.nrows):
            for cell in sheet.row(r):
                cell.value
                cells += 1
    return time.perf_counter() - start, cells


def main():
    path = sys.argv[1]
    for formatting in (False, True):
        seconds, cells = read(path, formatting)
        print("xlrd formatting_info=%s seconds=%.3f cells=%d" % (formatting, seconds, cells))


if __name__ == "__main__":
    main()
