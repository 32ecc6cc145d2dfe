#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace xls {

// Every failure of the format library is one of these. The message is complete and in Russian (the
// program's language): it names the file when one is known, and says what is wrong, so the GUI and the
// command-line tool can show it as it stands.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Io,               // cannot open, read or write the file
        NotCompoundFile,  // not an OLE2 compound file at all
        Ooxml,            // an .xlsx (zip) or an encrypted OOXML package under an .xls name
        NoWorkbookStream, // a compound file without Workbook/Book
        Truncated,        // a stream or record ends before its declared size
        Corrupt,          // broken chains, cycles, bad indexes, impossible sizes
        Encrypted,        // FILEPASS: password-protected
        Unsupported,      // BIFF2-4 and other things we do not read
        Write,            // saving failed
    };

    Error(Kind kind, std::string message) : std::runtime_error(std::move(message)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace xls
