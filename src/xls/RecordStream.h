#pragma once
// BIFF record cursor. A record's CONTINUE records are hidden from the decoders: a RecordReader reads across
// them, and a read past the record's end throws instead of returning bytes of the next record.
#include "Error.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace xls {

class Codepage;
class RecordReader;

inline constexpr uint16_t kContinueRecord = 0x003C;

class RecordStream {
public:
    RecordStream(std::span<const uint8_t> stream, size_t offset, std::string_view fileName);

    // Moves to the next record that is not a CONTINUE. False at the end of the stream; throws when a record
    // header or body runs past it.
    bool next();
    void seek(size_t offset);

    uint16_t type() const { return m_type; }
    size_t offset() const { return m_offset; }
    // The first part of the body, before any CONTINUE.
    std::span<const uint8_t> body() const { return m_stream.subspan(m_offset + 4, m_length); }
    // The body with every CONTINUE part.
    size_t totalLength() const { return m_total; }
    // Where the record after this one (and its CONTINUE records) starts.
    size_t nextOffset() const { return m_next; }
    std::span<const uint8_t> stream() const { return m_stream; }
    std::string_view fileName() const { return m_fileName; }

    RecordReader reader() const;
    // Names this record and its offset in the message.
    [[noreturn]] void fail(Error::Kind kind, std::string_view detail) const;
    [[noreturn]] void failShort() const;

private:
    std::span<const uint8_t> m_stream;
    std::string_view m_fileName;
    size_t m_offset = 0;
    size_t m_next = 0;
    size_t m_length = 0;
    size_t m_total = 0;
    uint16_t m_type = 0;
};

class RecordReader {
public:
    explicit RecordReader(const RecordStream& record);

    size_t remaining() const { return m_left; }
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    double f64();
    void skip(size_t n);

    // BIFF8 text of `count` characters. When the characters run into a CONTINUE, its first byte is a fresh
    // option flag whose bit 0 may switch the width.
    void unicodeChars(size_t count, bool wide, std::string& out);
    // A BIFF8 string after its character count: option flags, rich-text run count and phonetic size when
    // flagged, the characters, then the runs and phonetic data, which are skipped.
    void unicodeString(size_t count, std::string& out);
    // BIFF5/7 byte text in the workbook's code page.
    void codepageChars(size_t count, const Codepage& codepage, std::string& out);

private:
    bool nextSegment();
    void readSlow(uint8_t* dst, size_t n);

    const RecordStream* m_record;
    const uint8_t* m_pos;
    const uint8_t* m_end;
    size_t m_nextHeader;
    size_t m_left;
};

inline uint8_t RecordReader::u8()
{
    if (m_pos < m_end) {
        --m_left;
        return *m_pos++;
    }
    uint8_t b;
    readSlow(&b, 1);
    return b;
}

} // namespace xls
