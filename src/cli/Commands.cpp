/*
 * Dispatches the command line. run looks up the first word in a table of functions, then tries the
 * comparison commands, and otherwise reports an unknown command. The usage text is built from the
 * same table, so a command added there is both callable and listed.
 */
#include "Commands.h"

#include "CompareCommand.h"

#include <ostream>
#include <string_view>

namespace cli {

namespace {

struct Command {
    std::string_view name;
    std::string_view synopsis;
    int (*function)(const std::vector<std::string>&, std::ostream&, std::ostream&);
};

constexpr Command kCommands[] = {
    {"sheets", "sheets ФАЙЛ                 листы книги по порядку: имя, табуляция, число строк", sheetsCommand},
    {"cat", "cat ФАЙЛ [--sheet ЛИСТ]     текст ячеек листа (по умолчанию первого), через табуляцию", catCommand},
};

} // namespace

void printUsage(std::ostream& os)
{
    os << "Использование:\n";
    for (const auto& c : kCommands)
        os << "  murrelix-cli " << c.synopsis << "\n";
    os << "  murrelix-cli wishlist|slave-duplicates|master-duplicates --help\n"
       << "                              сравнение каталогов; параметры покажет --help\n"
       << "  murrelix-cli --help         эта справка\n"
       << "Табуляция, перевод строки, возврат каретки и обратная косая черта в тексте выводятся как \\t, \\n, \\r, \\\\.\n"
       << "Код выхода: 0 — готово, 1 — файл не прочитан, 2 — неверные аргументы.\n";
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        // Usage shown for a mistake goes to err with status 2; usage asked for goes to out with
        // status 0.
        printUsage(err);
        return kExitUsage;
    }
    const std::string& name = args.front();
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(out);
        return kExitOk;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const auto& c : kCommands) {
        if (c.name == name)
            return c.function(rest, out, err);
    }
    // One function serves all the comparison commands, so it needs the name as well. It writes to
    // std::cout and std::cerr, not to the out and err given here.
    if (isCompareCommand(name))
        return compareCommand(name, rest);
    err << "murrelix-cli: неизвестная команда " << name << "\n";
    printUsage(err);
    return kExitUsage;
}

} // namespace cli
