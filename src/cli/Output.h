#pragma once
#include <string>
#include <string_view>

namespace cli {

// One cell or name per field of a tab-separated line: tab, LF, CR and backslash are written \t, \n, \r, \\.
void appendEscaped(std::string_view text, std::string& out);

} // namespace cli
