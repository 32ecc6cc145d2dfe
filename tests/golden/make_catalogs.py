#!/usr/bin/python3
"""Writes the catalog workbooks of the golden cases with python3-xlwt, an independent writer.

Run it from anywhere: ./make_catalogs.py. The .xls files it writes are committed next to this script, so the
tests need no writer; run it again only after changing a catalog below. The expected reports (*.json in each
case folder) are written by hand from the comparison rules, never by our program.
"""
import os

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

HEADING = ["Artist", "Album", "Year"]

BASIC_MASTER = [
    HEADING,
    ["The Beatles", "Abbey Road", 1969],
    ["Pink Floyd", "The Wall", 1979],
    ["AC/DC", "Back In Black", 1980],
    ["Beatles,The", "Abbey-Road", 1969],
    ["Metallica", "Master of Puppets", 1986],
    ["pink floyd", "wall", 1979],
    ["Guns N' Roses", "Appetite for Destruction", 1987],
]

BASIC_SLAVE = [
    HEADING,
    ["BEATLES", "abbey road", 1969],
    ["Queen", "A Night at the Opera", 1975],
    ["ACDC", "Back in Black", 1980],
    ["Queen", "A Night at the Opera", 1975],
    ["Beatles, The", "Let It Be", 1970],
    ["Guns N Roses", "Appetite For Destruction", 1987],
    ["Metallica", "Master Of Puppets (Remastered)", 2017],
]

CYRILLIC_MASTER = [
    ["Мумий Тролль", "Морская", "1997"],
    ["Ёлка", "Точки расставлены"],
    ["Кино", "Группа крови"],
    ["КИНО", "группа крови"],
    ["Сплин", "Гранатовый альбом"],
]

CYRILLIC_SLAVE = [
    ["мумий тролль", "морская"],
    ["Елка", "Точки расставлены"],
    ["Кино", "Группа Крови"],
    ["The Кино", "Группа-крови"],
    ["Ария", "Герой асфальта"],
    ["ЁЛКА", "точки расставлены"],
]

# Year, Album, Artist; the data starts in row 3 of the second sheet.
LAYOUT_MASTER_DISCS = [
    None,
    None,
    [1973, "The Dark Side of the Moon", "Pink Floyd"],
    [1977, "Rumours", "Fleetwood Mac"],
    [1971, "Led Zeppelin IV", "Led Zeppelin"],
    [1977, "Rumours", "FLEETWOOD MAC"],
    [1977, "rumours", "Fleetwood Mac"],
]

# Blank rows at the top and in the middle.
LAYOUT_SLAVE = [
    None,
    ["Pink Floyd", "Dark Side of the Moon"],
    None,
    ["Led Zeppelin", "Led Zeppelin IV"],
    ["Deep Purple", "Machine Head"],
]


def write(path, sheets):
    book = xlwt.Workbook(encoding="utf-8")
    bold = xlwt.easyxf("font: bold on")
    for name, rows in sheets:
        sheet = book.add_sheet(name)
        for r, row in enumerate(rows):
            for c, value in enumerate(row or []):
                sheet.write(r, c, value, bold if r == 0 and row is HEADING else xlwt.Style.default_style)
    book.save(path)


def case(name, master, slave=None, slave_file="slave.xls"):
    folder = os.path.join(HERE, name)
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "master.xls"), master)
    if slave is not None:
        os.makedirs(os.path.dirname(os.path.join(folder, slave_file)), exist_ok=True)
        write(os.path.join(folder, slave_file), slave)


case("basic", [("Catalog", BASIC_MASTER)], [("Лист1", BASIC_SLAVE)])
case("exact", [("Catalog", BASIC_MASTER)], [("Лист1", BASIC_SLAVE)])
case("cyrillic", [("Каталог", CYRILLIC_MASTER)], [("Каталог", CYRILLIC_SLAVE)])
case("layout", [("Notes", [["Collected since 1990"]]), ("Discs", LAYOUT_MASTER_DISCS)], [("Sheet1", LAYOUT_SLAVE)])
case("empty-master", [("Empty", [])], [("Sheet1", [["Queen", "Innuendo"], ["", ""], ["Queen", "Innuendo"]])])
# Two catalogs of one file name in different folders.
case("same-name", [("Sheet1", [["Queen", "Innuendo"], ["Abba", "Gold"]])],
     [("Sheet1", [["queen", "innuendo"], ["Sting", "Brand New Day"]])], slave_file="other/master.xls")
