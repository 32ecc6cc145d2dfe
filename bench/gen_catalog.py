#!/usr/bin/python3
"""Writes a music catalog for the benchmarks with python3-xlwt: one sheet of 65,536 rows (a header and
65,535 items), 8 columns: artist, album, year, format, label, country, price (0.00) and date added
(dd.mm.yyyy). Titles are Cyrillic and Latin, of realistic lengths, and artists repeat as in a real catalog.

    gen_catalog.py OUT [--kind master|slave|dups] [--rows N] [--seed S] [--no-date]

- master: the catalog itself.
- slave: another catalog that shares about 70 % of its (artist, album) pairs with the master of the same
  seed, in another order and with other years, labels and prices.
- dups: the master with 10 % of its rows turned into duplicate groups of 2 to 5 rows, whose copies differ
  in letter case, punctuation, spacing or a leading "The ".
--no-date leaves out the date column, to measure what rendering dates costs.
"""
import argparse
import datetime
import random

import xlwt

LATIN = ["ka", "ro", "mi", "ta", "lo", "ne", "sa", "ver", "dan", "tor", "el", "li", "mar", "gro", "ush", "pen",
         "bri", "sto", "ne", "ay", "zu", "fel", "qua", "rin"]
CYRILLIC = ["ка", "ро", "ми", "та", "ло", "не", "са", "вер", "дан", "тор", "ель", "ли", "мар", "гро", "уш",
            "пен", "бри", "сто", "ня", "зу", "фёл", "ква", "рин", "жа", "щу", "ыр"]
FORMATS = ["LP", "2LP", "CD", "2CD", "MC", "SACD", "7\"", "12\"", "DVD", "Box"]
COUNTRIES = ["СССР", "Россия", "UK", "US", "Germany", "France", "Україна", "Japan", "Беларусь", "Sweden"]
LABELS_LAT = ["Records", "Music", "Sound", "Label", "Productions", "Recordings"]
LABELS_CYR = ["Мелодия", "Союз", "Гала", "Рекордс", "Студия", "Мистерия Звука"]


def word(rng, syllables):
    w = "".join(rng.choice(syllables) for _ in range(rng.randint(1, 4)))
    return w.capitalize()


def title(rng, min_words, max_words):
    syllables = CYRILLIC if rng.random() < 0.5 else LATIN
    return " ".join(word(rng, syllables) for _ in range(rng.randint(min_words, max_words)))


class Universe:
    """Artists and their albums for one seed: both catalogs of a pair draw from it."""

    def __init__(self, seed, rows):
        rng = random.Random(seed)
        # About 11 albums an artist and twice as many pairs as rows: a slave finds fresh pairs too.
        artists = [title(rng, 1, 3) for _ in range(max(50, rows // 6))]
        for i in range(0, len(artists), 9):
            artists[i] = "The " + artists[i]
        self.pairs = []
        for a in artists:
            for _ in range(rng.randint(1, 22)):
                self.pairs.append((a, title(rng, 1, 5)))
        rng.shuffle(self.pairs)
        labels = [word(rng, LATIN) + " " + rng.choice(LABELS_LAT) for _ in range(60)]
        labels += [rng.choice(LABELS_CYR) + " " + word(rng, CYRILLIC) for _ in range(60)]
        self.labels = labels


def variant(rng, text):
    choice = rng.randrange(5)
    if choice == 0:
        return text.upper()
    if choice == 1:
        return text.lower()
    if choice == 2:
        return text.replace(" ", "  ", 1) + "."
    if choice == 3:
        return text[4:] if text.startswith("The ") else "The " + text
    return text.replace(" ", "-", 1) if " " in text else text + "!"


def rows_for(kind, universe, n, rng):
    pairs = universe.pairs
    if kind == "master":
        chosen = [pairs[i % len(pairs)] for i in range(n)]
    elif kind == "slave":
        # The master of this seed takes pairs[0 .. n); 70 % of the slave comes from there, the rest beyond.
        shared = int(n * 0.7)
        chosen = [pairs[rng.randrange(min(n, len(pairs)))] for _ in range(shared)]
        fresh = pairs[n:] or pairs
        chosen += [fresh[rng.randrange(len(fresh))] for _ in range(n - shared)]
        rng.shuffle(chosen)
    else:
        chosen = [pairs[i % len(pairs)] for i in range(n)]
        budget = n // 10
        i = 0
        while budget > 0 and i < n:
            size = min(rng.randint(2, 5), budget)
            artist, album = chosen[i]
            for k in range(1, size):
                if i + k < n:
                    chosen[i + k] = (variant(rng, artist), variant(rng, album))
            budget -= size
            i += size + rng.randint(5, 15)
    return chosen


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--kind", choices=["master", "slave", "dups"], default="master")
    ap.add_argument("--rows", type=int, default=65536, help="rows including the header (at most 65536)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--no-date", action="store_true")
    args = ap.parse_args()
    n = min(args.rows, 65536) - 1

    universe = Universe(args.seed, n)
    rng = random.Random(args.seed * 7919 + {"master": 0, "slave": 1, "dups": 2}[args.kind])
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("Каталог")
    header = ["Исполнитель", "Альбом", "Год", "Формат", "Лейбл", "Страна", "Цена"]
    if not args.no_date:
        header.append("Добавлен")
    for c, h in enumerate(header):
        ws.write(0, c, h)
    price = xlwt.easyxf(num_format_str="0.00")
    date = xlwt.easyxf(num_format_str="dd.mm.yyyy")
    start = datetime.date(2005, 1, 1)
    for r, (artist, album) in enumerate(rows_for(args.kind, universe, n, rng), start=1):
        row = ws.row(r)
        row.write(0, artist)
        row.write(1, album)
        row.write(2, rng.randint(1960, 2024))
        row.write(3, rng.choice(FORMATS))
        row.write(4, rng.choice(universe.labels))
        row.write(5, rng.choice(COUNTRIES))
        row.write(6, round(rng.uniform(99, 9999), 2), price)
        if not args.no_date:
            row.write(7, start + datetime.timedelta(days=rng.randrange(7000)), date)
        if r % 4096 == 0:
            ws.flush_row_data()
    wb.save(args.out)


if __name__ == "__main__":
    main()
