#pragma once
#include <stdexcept>
#include <string>

namespace host {

// Every call that the host refuses throws one of these. The message is complete and in Russian, written for
// the user: the GUI shows it as it stands, as a spreadsheet's own error box would.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace host
