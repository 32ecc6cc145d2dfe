/*
 * Escapes text for tab-separated output, copying the stretches between special characters whole.
 */
#include "Output.h"

namespace cli {

void appendEscaped(std::string_view text, std::string& out)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\\' ? "\\\\" : nullptr;
        if (!escape)
            continue;
        out.append(text, start, i - start);
        out.append(escape, 2);
        start = i + 1;
    }
    // Adds what follows the last escape, or the whole text if nothing needed one.
    out.append(text, start, text.size() - start);
}

} // namespace cli
