#pragma once
#include <optional>
#include <string>
#include <vector>

namespace cli {

// The arguments of a command that reads one workbook: FILE [--sheet NAME].
struct FileArguments {
    std::string file;
    std::optional<std::string> sheet;
    bool help = false;
    std::string error; // set when the arguments are wrong
};

FileArguments parseFileArguments(const std::vector<std::string>& args, bool allowSheet);

} // namespace cli
