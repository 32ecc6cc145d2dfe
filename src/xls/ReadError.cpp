/*
 * Composes the Russian error messages of the reader and throws them as Error. throwReadError()
 * picks a sentence by kind, puts the file name in quotation marks, appends the detail and flattens
 * line breaks; hex() formats numbers for use in such details.
 */
#include "ReadError.h"

#include <cstdio>

namespace xls {

namespace {

std::string quoted(std::string_view file)
{
    return "«" + std::string(file) + "»";
}

} // namespace

void throwReadError(Error::Kind kind, std::string_view file, std::string_view detail)
{
    const std::string f = quoted(file);
    // The final stop is added here, so callers pass a detail without one: "файл пуст" becomes ":
    // файл пуст.", an empty detail just ".".
    const std::string tail = detail.empty() ? std::string(".") : ": " + std::string(detail) + ".";
    std::string text;
    switch (kind) {
    case Error::Kind::Io:
        text = "Не удалось прочитать файл " + f + tail;
        break;
    case Error::Kind::NotCompoundFile:
        text = "Файл " + f + " не является книгой Excel 97–2003 (.xls)" + tail;
        break;
    case Error::Kind::Ooxml:
        text = "Файл " + f + " — книга Excel 2007 или новее (.xlsx), а не .xls" + tail;
        break;
    case Error::Kind::NoWorkbookStream:
        text = "В файле " + f + " нет книги Excel: в составном документе нет потока Workbook или Book" + tail;
        break;
    case Error::Kind::Truncated:
        text = "Файл " + f + " обрезан" + tail;
        break;
    case Error::Kind::Corrupt:
        text = "Файл " + f + " повреждён" + tail;
        break;
    case Error::Kind::Encrypted:
        text = "Книга " + f + " защищена паролем" + tail;
        break;
    case Error::Kind::Unsupported:
        text = "Формат файла " + f + " не поддерживается" + tail;
        break;
    case Error::Kind::Write:
        text = "Не удалось записать файл " + f + tail;
        break;
    }
    // One line whatever the file name holds: the command-line tool prints the message as one line.
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    throw Error(kind, std::move(text));
}

// digits is a minimum width: hex(0x12345, 4) gives "0x12345". The buffer has room for the eight
// digits a 32-bit value can need.
std::string hex(uint32_t value, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

} // namespace xls
