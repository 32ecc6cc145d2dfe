#pragma once
#include "Workbook.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xls {

// Serialises as BIFF8 in a version 3 compound file. Formula cells are written as their cached values.
std::vector<uint8_t> writeWorkbookToMemory(const Workbook& workbook);

// Writes to a temporary file in the target folder, flushes it and renames it over `path`, so a failure
// (unwritable folder, full disk, a folder of that name) leaves any existing file untouched. Throws
// xls::Error(Kind::Write) with the reason.
void saveWorkbook(const Workbook& workbook, const std::string& path);

} // namespace xls
