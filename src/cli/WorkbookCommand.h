#pragma once
// What the commands over one workbook share: argument errors, reading the file, and turning a failure into
// exit status 1 with one line on stderr.
#include "Arguments.h"

#include "xls/Workbook.h"

#include <functional>
#include <iosfwd>
#include <string_view>

namespace cli {

int withWorkbook(std::string_view command, const FileArguments& args, std::ostream& out, std::ostream& err,
                 const std::function<int(const xls::Workbook&)>& body);

// The sheet named `name` (exact, else ignoring case as the spreadsheet programs do), or nullptr.
const xls::Sheet* findSheet(const xls::Workbook& workbook, std::string_view name);

} // namespace cli
