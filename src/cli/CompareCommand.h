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

} // namespace cli
