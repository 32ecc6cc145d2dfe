#!/usr/bin/python3
"""The wish list done the way a data-minded user would: pandas (with xlrd) reads both catalogs, keys are
the lower-cased artist followed by the album, and the Slave rows whose key is not among the Master keys
are kept. Prints the seconds (reading included) and the number of rows found.

    pandas_wishlist.py MASTER SLAVE
"""
import sys
import time

import pandas as pd
import xlrd


def read_catalog(path):
    # pandas 1.5's read_excel wants xlrd 2, and Debian 12 has 1.2: hand pandas the sheet that xlrd read.
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    return pd.DataFrame([sheet.row_values(r) for r in range(1, sheet.nrows)])


def keys(frame):
    return frame.iloc[:, 0].astype(str).str.lower() + frame.iloc[:, 1].astype(str).str.lower()


def main():
    start = time.perf_counter()
    master = read_catalog(sys.argv[1])
    slave = read_catalog(sys.argv[2])
    read = time.perf_counter() - start
    wished = slave[~keys(slave).isin(set(keys(master)))]
    total = time.perf_counter() - start
    print("pandas seconds=%.3f read_seconds=%.3f rows=%d" % (total, read, len(wished)))


if __name__ == "__main__":
    main()
