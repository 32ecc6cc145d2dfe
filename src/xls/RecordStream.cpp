/*
 * Splits a byte stream into typed records and joins each one with the CONTINUE records that follow
 * it, so callers see one logical body. next() checks all the headers and lengths of such a group
 * before it returns true, and reader() then gives a cursor over the bodies that steps across the
 * headers in between. The cursor holds a pointer to the stream and asks it for the group's bounds,
 * so finish reading before calling next() or seek() again. Malformed or short data ends in a
 * thrown read error.
 */
#include "RecordStream.h"

#include "Codepage.h"
#include "LittleEndian.h"
#include "ReadError.h"

#include <algorithm>

namespace xls {

RecordStream::RecordStream(std::span<const uint8_t> stream, size_t offset, std::string_view fileName)
    : m_stream(stream), m_fileName(fileName), m_next(offset)
{
}

// The offset isn't checked here: one at or past the end makes the following next() return false.
// Type, length and offset keep describing the old record until then.
void RecordStream::seek(size_t offset)
{
    m_next = offset;
}

bool RecordStream::next()
{
    const size_t size = m_stream.size();
    for (;;) {
        if (m_next >= size)
            return false;
        if (size - m_next < 4)
            throwReadError(Error::Kind::Truncated, m_fileName,
                           "заголовок записи по смещению " + std::to_string(m_next) + " неполон");
        const uint8_t* h = m_stream.data() + m_next;
        // Type and offset are set before the length check because fail() puts both in its message.
        m_type = loadU16(h);
        m_length = loadU16(h + 2);
        m_offset = m_next;
        if (m_length > size - m_offset - 4)
            fail(Error::Kind::Truncated, "запись выходит за конец потока");
        m_next = m_offset + 4 + m_length;
        m_total = m_length;
        // m_next never exceeds size here, so the subtraction can't wrap. For example, a record at
        // 100 with length 8224 puts m_next at 8328; a CONTINUE of 50 bytes moves it to 8382 and
        // makes m_total 8274, as headers aren't counted.
        while (size - m_next >= 4 && loadU16(m_stream.data() + m_next) == kContinueRecord) {
            const size_t len = loadU16(m_stream.data() + m_next + 2);
            if (len > size - m_next - 4)
                throwReadError(Error::Kind::Truncated, m_fileName,
                               "запись CONTINUE по смещению " + std::to_string(m_next) + " выходит за конец потока");
            m_total += len;
            m_next += 4 + len;
        }
        // A CONTINUE with nothing before it (after a seek) belongs to no record we read.
        if (m_type != kContinueRecord)
            return true;
    }
}

RecordReader RecordStream::reader() const
{
    return RecordReader(*this);
}

void RecordStream::fail(Error::Kind kind, std::string_view detail) const
{
    throwReadError(kind, m_fileName,
                   "запись " + hex(m_type) + " по смещению " + std::to_string(m_offset) + ": " + std::string(detail));
}

void RecordStream::failShort() const
{
    fail(Error::Kind::Corrupt, "запись короче своего содержимого");
}

RecordReader::RecordReader(const RecordStream& record)
    : m_record(&record), m_pos(record.stream().data() + record.offset() + 4), m_end(m_pos + record.body().size()),
      m_nextHeader(record.offset() + 4 + record.body().size()), m_left(record.totalLength())
{
}

// Returns false with the position unchanged once the group is used up. A segment may be empty,
// which is why callers loop until they have bytes.
bool RecordReader::nextSegment()
{
    const auto stream = m_record->stream();
    if (m_nextHeader >= m_record->nextOffset())
        return false;
    // next() has checked every CONTINUE header and length up to nextOffset().
    const size_t len = loadU16(stream.data() + m_nextHeader + 2);
    m_pos = stream.data() + m_nextHeader + 4;
    m_end = m_pos + len;
    m_nextHeader += 4 + len;
    return true;
}

void RecordReader::readSlow(uint8_t* dst, size_t n)
{
    // Checked before copying, so a short record fails with nothing consumed.
    if (n > m_left)
        m_record->failShort();
    while (n > 0) {
        while (m_pos == m_end) {
            if (!nextSegment())
                m_record->failShort();
        }
        const size_t take = std::min<size_t>(n, static_cast<size_t>(m_end - m_pos));
        std::copy(m_pos, m_pos + take, dst);
        dst += take;
        m_pos += take;
        m_left -= take;
        n -= take;
    }
}

uint16_t RecordReader::u16()
{
    uint8_t b[2];
    // The fast path needs the whole value inside the current segment; a value split by a CONTINUE
    // header is assembled by readSlow().
    if (m_end - m_pos >= 2) {
        const uint16_t v = loadU16(m_pos);
        m_pos += 2;
        m_left -= 2;
        return v;
    }
    readSlow(b, 2);
    return loadU16(b);
}

uint32_t RecordReader::u32()
{
    uint8_t b[4];
    if (m_end - m_pos >= 4) {
        const uint32_t v = loadU32(m_pos);
        m_pos += 4;
        m_left -= 4;
        return v;
    }
    readSlow(b, 4);
    return loadU32(b);
}

double RecordReader::f64()
{
    uint8_t b[8];
    readSlow(b, 8);
    return loadF64(b);
}

void RecordReader::skip(size_t n)
{
    if (n > m_left)
        m_record->failShort();
    while (n > 0) {
        while (m_pos == m_end) {
            if (!nextSegment())
                m_record->failShort();
        }
        const size_t take = std::min<size_t>(n, static_cast<size_t>(m_end - m_pos));
        m_pos += take;
        m_left -= take;
        n -= take;
    }
}

void RecordReader::unicodeChars(size_t count, bool wide, std::string& out)
{
    // One decoder serves the whole string, across segment changes, and is finished once at the
    // end.
    Utf16Decoder utf16;
    while (count > 0) {
        if (m_pos == m_end) {
            if (!nextSegment())
                m_record->failShort();
            if (m_pos == m_end)
                continue;
            // Inside a string, each continuation starts with its own flag byte, so the width can
            // change midway. That byte counts against m_left but not against count.
            wide = (*m_pos++ & 0x01) != 0;
            --m_left;
            continue;
        }
        const auto avail = static_cast<size_t>(m_end - m_pos);
        if (wide) {
            // With 5 bytes available and 4 characters wanted, this takes 2; the odd byte then
            // gives n == 0 on the next pass.
            const size_t n = std::min(count, avail / 2);
            if (n == 0) // a character split across records: no writer does that
                m_record->fail(Error::Kind::Corrupt, "символ строки разделён между записями");
            utf16.append(m_pos, n, out);
            m_pos += 2 * n;
            m_left -= 2 * n;
            count -= n;
        } else {
            const size_t n = std::min(count, avail);
            appendLatin1(m_pos, n, out);
            m_pos += n;
            m_left -= n;
            count -= n;
        }
    }
    utf16.finish(out);
}

// The order of reads is fixed: flags, optional run count, optional phonetic size, characters, then
// the two trailing blocks. Those are skipped, so the cursor ends just after the string: 3 runs and
// 10 phonetic bytes skip 22.
void RecordReader::unicodeString(size_t count, std::string& out)
{
    const uint8_t flags = u8();
    const size_t runs = (flags & 0x08) ? u16() : 0;
    const size_t phonetic = (flags & 0x04) ? u32() : 0;
    unicodeChars(count, (flags & 0x01) != 0, out);
    // Checked against what is left, not trusted: a hostile size must not send us past the record.
    if (runs * 4 > m_left || phonetic > m_left - runs * 4)
        m_record->fail(Error::Kind::Corrupt, "размер форматирования строки больше записи");
    skip(runs * 4 + phonetic);
}

// Here count is in bytes, and continuations carry no flag byte, unlike in unicodeChars().
void RecordReader::codepageChars(size_t count, const Codepage& codepage, std::string& out)
{
    if (count > m_left)
        m_record->failShort();
    while (count > 0) {
        while (m_pos == m_end) {
            if (!nextSegment())
                m_record->failShort();
        }
        const size_t take = std::min<size_t>(count, static_cast<size_t>(m_end - m_pos));
        codepage.append(m_pos, take, out);
        m_pos += take;
        m_left -= take;
        count -= take;
    }
}

} // namespace xls
