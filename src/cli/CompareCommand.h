#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// wishlist, slave-duplicates, master-duplicates
bool isCompareCommand(std::string_view command);

// Runs one comparison over catalog files. `args` are the words after the command name. Exit status: 0 done,
// 1 a file could not be read or the report not written, 2 wrong arguments, 130 stopped by an interrupt.
int compareCommand(std::string_view command, const std::vector<std::string>& args);

// When on, a comparison that has saved its report and printed its outcome ends the process at once with
// status 0 instead of returning, leaving the workbooks to the system. For the batch tool's main; callers
// that go on after the command must leave it off.
void setQuickExit(bool on);

} // namespace cli
