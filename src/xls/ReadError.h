#pragma once
// The reader's messages: every one names the file and says what is wrong, in one line.
#include "Error.h"

#include <string>
#include <string_view>

namespace xls {

[[noreturn]] void throwReadError(Error::Kind kind, std::string_view file, std::string_view detail = {});

// "0x00FC" style, for naming a record or a position in a message.
std::string hex(uint32_t value, int digits = 4);

} // namespace xls
