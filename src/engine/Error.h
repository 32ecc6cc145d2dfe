#pragma once
#include <stdexcept>
#include <string>

namespace engine {

// A comparison run that cannot go on for a reason of its own inputs (not a host failure). The message is
// complete and in Russian, ready to be shown as it stands.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

} // namespace engine
