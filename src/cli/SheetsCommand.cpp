/*
 * Lists the sheets of a workbook in order, each on a line with its escaped name, a tab and its
 * used row count.
 */
#include "Arguments.h"
#include "Commands.h"
#include "Output.h"
#include "WorkbookCommand.h"

#include <ostream>

namespace cli {

int sheetsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // With false, --sheet is refused as an unknown option.
    const FileArguments a = parseFileArguments(args, false);
    return withWorkbook("sheets", a, out, err, [&](const xls::Workbook& workbook) {
        std::string text;
        for (const auto& sheet : workbook.sheets) {
            appendEscaped(sheet.name, text);
            text += '\t';
            text += std::to_string(sheet.usedRowCount());
            text += '\n';
        }
        out << text;
        return kExitOk;
    });
}

} // namespace cli
