/*
 * Carries the steps around a one-workbook command. withWorkbook settles help and argument errors
 * before it touches the file, then reads the workbook and returns the status of the body, and
 * findSheet resolves a sheet name for such a body.
 */
#include "WorkbookCommand.h"

#include "Commands.h"

#include "xls/Error.h"
#include "xls/Reader.h"

#include <unicode/unistr.h>

#include <new>
#include <ostream>

namespace cli {

int withWorkbook(std::string_view command, const FileArguments& args, std::ostream& out, std::ostream& err,
                 const std::function<int(const xls::Workbook&)>& body)
{
    if (args.help) {
        printUsage(out);
        return kExitOk;
    }
    if (!args.error.empty()) {
        err << "murrelix-cli " << command << ": " << args.error << "\n";
        printUsage(err);
        return kExitUsage;
    }
    try {
        const xls::Workbook workbook = xls::readWorkbook(args.file);
        // Runs inside the try, so an xls::Error or a failed allocation in the body also ends with
        // status 1.
        return body(workbook);
    } catch (const xls::Error& e) {
        err << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "Не удалось прочитать файл «" << args.file << "»: недостаточно памяти.\n";
    }
    return kExitFileError;
}

const xls::Sheet* findSheet(const xls::Workbook& workbook, std::string_view name)
{
    // Exact names are tried over all sheets first: with "DATA" before "Data", asking for "Data"
    // finds the second.
    for (const auto& sheet : workbook.sheets) {
        if (sheet.name == name)
            return &sheet;
    }
    const auto folded = [](std::string_view s) {
        std::string out;
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
            .foldCase()
            .toUTF8String(out);
        return out;
    };
    const std::string key = folded(name);
    for (const auto& sheet : workbook.sheets) {
        if (folded(sheet.name) == key)
            return &sheet;
    }
    return nullptr;
}

} // namespace cli
