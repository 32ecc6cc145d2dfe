#include "CellText.h"

namespace xls {

// Names as ICU's ru locale gives them for formatting (months in the genitive, as after a day number).
NumberLocale NumberLocale::ruRU()
{
    // One aggregate initialisation: assigning short literals member by member trips a false -Wrestrict in
    // GCC 12 at -O3.
    return NumberLocale{
        ",",
        "\u00A0",
        "dd.MM.yyyy",
        ":",
        "AM",
        "PM",
        {"января", "февраля", "марта", "апреля", "мая", "июня", "июля", "августа", "сентября", "октября", "ноября",
         "декабря"},
        {"янв.", "февр.", "мар.", "апр.", "мая", "июн.", "июл.", "авг.", "сент.", "окт.", "нояб.", "дек."},
        {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"},
        {"вс", "пн", "вт", "ср", "чт", "пт", "сб"},
        "ИСТИНА",
        "ЛОЖЬ",
    };
}

} // namespace xls
