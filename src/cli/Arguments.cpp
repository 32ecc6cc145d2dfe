/*
 * Parses the words of a one-workbook command in a single pass from left to right. Mistakes are
 * reported through the result's error field, not by an exception. The first help option or mistake
 * ends the pass, so whichever comes first decides the result.
 */
#include "Arguments.h"

namespace cli {

FileArguments parseFileArguments(const std::vector<std::string>& args, bool allowSheet)
{
    FileArguments a;
    bool haveFile = false;
    bool optionsDone = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsDone && (arg == "--help" || arg == "-h")) {
            a.help = true;
            return a;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
            continue;
        }
        if (!optionsDone && allowSheet && (arg == "--sheet" || arg.rfind("--sheet=", 0) == 0)) {
            if (a.sheet) {
                a.error = "лист указан дважды";
                return a;
            }
            if (arg == "--sheet") {
                if (i + 1 == args.size()) {
                    a.error = "после --sheet нужно имя листа";
                    return a;
                }
                a.sheet = args[++i];
            } else {
                // Skips the 8 characters of "--sheet=", so "--sheet=Out" gives "Out".
                a.sheet = arg.substr(8);
            }
            continue;
        }
        // A lone "-" is too short for this test and is taken as the file name; so is "-a.xls"
        // after "--".
        if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            a.error = "неизвестный параметр " + arg;
            return a;
        }
        if (haveFile) {
            a.error = "лишний аргумент " + arg;
            return a;
        }
        a.file = arg;
        haveFile = true;
    }
    if (!haveFile)
        a.error = "не указан файл";
    return a;
}

} // namespace cli
