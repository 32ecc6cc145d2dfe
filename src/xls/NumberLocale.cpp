#include "CellText.h"

namespace xls {

// Names as ICU's ru locale gives them for formatting (months in the genitive, as after a day number).
NumberLocale NumberLocale::ruRU()
{
    NumberLocale l;
    l.decimalSeparator = ",";
    l.thousandsSeparator = "\u00A0";
    l.shortDatePattern = "dd.MM.yyyy";
    l.timeSeparator = ":";
    l.am = "AM";
    l.pm = "PM";
    l.monthNames = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    l.monthAbbrevs = {"янв.", "февр.", "мар.",  "апр.", "мая",   "июн.",
                      "июл.", "авг.",  "сент.", "окт.", "нояб.", "дек."};
    l.dayNames = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
    l.dayAbbrevs = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};
    l.trueText = "ИСТИНА";
    l.falseText = "ЛОЖЬ";
    return l;
}

} // namespace xls
