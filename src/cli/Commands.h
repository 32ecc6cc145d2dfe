#pragma once
// murrelix-cli: the batch tool. Each command is a function in its own file; `run` picks one from the table in
// Commands.cpp. Exit status: 0 done, 1 a file could not be read, 2 wrong arguments.
#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = 1;
inline constexpr int kExitUsage = 2;

// `args` are the words after the command name.
int sheetsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int catCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The whole command line after the program name.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
void printUsage(std::ostream& os);

} // namespace cli
