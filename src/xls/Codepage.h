#pragma once
// Text decoding for the reader: BIFF5/7 byte strings in a Windows code page, BIFF8 Latin-1 and UTF-16LE.
// Everything lands in UTF-8.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct UConverter;

namespace xls {

void appendUtf8(char32_t codePoint, std::string& out);

// BIFF8 stores 8-bit ("compressed") text as Latin-1, whatever the CODEPAGE record says.
void appendLatin1(const uint8_t* bytes, size_t count, std::string& out);

// UTF-16LE in pieces: a string split over CONTINUE records may split a surrogate pair too.
// Lone surrogates become U+FFFD.
class Utf16Decoder {
public:
    void append(const uint8_t* bytes, size_t units, std::string& out);
    void finish(std::string& out);

private:
    char16_t m_high = 0;
};

class Codepage {
public:
    // Unknown or unusable code pages fall back to `fallback`, then to 1252.
    explicit Codepage(uint16_t codepage, uint16_t fallback = 1252);
    ~Codepage();
    Codepage(Codepage&&) noexcept;
    Codepage& operator=(Codepage&&) noexcept;

    // The code page actually used.
    uint16_t number() const { return m_number; }
    void append(const uint8_t* bytes, size_t count, std::string& out) const;

private:
    bool open(uint16_t codepage);

    uint16_t m_number = 1252;
    bool m_singleByte = false;
    bool m_asciiIdentity = false;
    // Single-byte code pages decode through this table; multi-byte ones through the converter.
    std::array<std::array<char, 4>, 256> m_table{};
    std::array<uint8_t, 256> m_tableLength{};
    struct ConverterDeleter {
        void operator()(UConverter* c) const;
    };
    std::unique_ptr<UConverter, ConverterDeleter> m_converter;
};

} // namespace xls
