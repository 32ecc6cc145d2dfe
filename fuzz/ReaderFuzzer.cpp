// Any bytes: the reader either returns a workbook or throws xls::Error. Anything else (a crash, a sanitizer
// report, another exception, a hang, a huge allocation) is a bug. Every cell's text is rendered as well, so
// the number-format code meets whatever XFs and formats the reader lets through.
#include "xls/CellText.h"
#include "xls/Error.h"
#include "xls/Reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const xls::Workbook wb = xls::readWorkbookFromMemory({data, size}, "fuzz.xls");
        const xls::CellTextRenderer renderer(wb, xls::NumberLocale::enUS());
        std::string text;
        size_t total = 0;
        for (const auto& sheet : wb.sheets) {
            const uint32_t rows = sheet.usedRowCount();
            for (uint32_t r = 0; r < rows; ++r) {
                for (const auto& cell : sheet.rows[r].cells) {
                    text.clear();
                    renderer.appendText(cell, text);
                    total += text.size();
                }
            }
        }
        for (uint16_t i = 0; i < 200; ++i)
            total += wb.font(i) ? 1 : 0;
        if (total == SIZE_MAX)
            return 1;
    } catch (const xls::Error&) {
    }
    return 0;
}
