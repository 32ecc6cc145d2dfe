#pragma once
#include "Workbook.h"

#include <cstdint>
#include <span>
#include <string>

namespace xls {

struct ReadOptions {
    // Code page for BIFF5/7 byte strings when the file has no CODEPAGE record.
    uint16_t fallbackCodepage = 1252;
};

// Reads a BIFF8 (Workbook stream) or BIFF5/7 (Book stream) workbook. Throws xls::Error whose message names
// `path` and what is wrong. Never reads out of bounds, never hangs, never allocates more than the file
// justifies.
Workbook readWorkbook(const std::string& path, const ReadOptions& options = {});

// The same from bytes in memory; `displayName` stands for the file in messages.
Workbook readWorkbookFromMemory(std::span<const uint8_t> bytes, const std::string& displayName,
                                const ReadOptions& options = {});

} // namespace xls
