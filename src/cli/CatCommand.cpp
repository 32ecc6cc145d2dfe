/*
 * Prints one sheet as tab-separated text, a line for each used row. withWorkbook deals with the
 * arguments and the reading; the lambda then picks the sheet, renders and escapes its cells, and
 * gathers the lines in a buffer that is written out in blocks.
 */
#include "Arguments.h"
#include "Commands.h"
#include "Output.h"
#include "WorkbookCommand.h"

#include "xls/CellText.h"

#include <ostream>

namespace cli {

int catCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const FileArguments a = parseFileArguments(args, true);
    return withWorkbook("cat", a, out, err, [&](const xls::Workbook& workbook) {
        const xls::Sheet* sheet = nullptr;
        if (a.sheet) {
            sheet = findSheet(workbook, *a.sheet);
            if (!sheet) {
                err << "В книге «" << a.file << "» нет листа «" << *a.sheet << "».\n";
                return kExitFileError;
            }
        } else if (!workbook.sheets.empty()) {
            sheet = &workbook.sheets.front();
        }
        // A workbook without sheets prints nothing and succeeds; only a sheet asked for by name
        // can be missing.
        if (!sheet)
            return kExitOk;

        const xls::CellTextRenderer renderer(workbook, xls::NumberLocale::system());
        std::string buffer;
        std::string text;
        const uint32_t rows = sheet->usedRowCount();
        for (uint32_t r = 0; r < rows; ++r) {
            const size_t lineStart = buffer.size();
            size_t lineEnd = lineStart; // after the last non-empty cell text
            uint16_t column = 0;
            for (const auto& cell : sheet->rows[r].cells) {
                // Cells carry their own column, so gaps turn into tabs: columns 0 and 3 are
                // separated by three. Cells must come in ascending column order, or the negative
                // difference would become a huge count.
                buffer.append(size_t(cell.col - column), '\t');
                column = cell.col;
                text.clear();
                renderer.appendText(cell, text);
                if (!text.empty()) {
                    appendEscaped(text, buffer);
                    lineEnd = buffer.size();
                }
            }
            // Cuts the tabs after the last visible text; a row without text becomes a bare line
            // feed.
            buffer.resize(lineEnd);
            buffer += '\n';
            if (buffer.size() >= (1u << 16)) {
                out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                buffer.clear();
            }
        }
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        return kExitOk;
    });
}

} // namespace cli
