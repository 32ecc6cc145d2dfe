#pragma once
// Building blocks of a BIFF8 record stream: records appended to one byte buffer, strings in their BIFF8
// encodings, and the shared string table with its CONTINUE records.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

inline constexpr size_t kMaxRecordBody = 8224;
// Excel keeps at most this many UTF-16 units in a cell.
inline constexpr size_t kMaxCellTextUnits = 32767;

inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void putLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void putLeDouble(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putLe32(p, static_cast<uint32_t>(bits));
    putLe32(p + 4, static_cast<uint32_t>(bits >> 32));
}

// Where a streaming BiffWriter sends the bytes it has finished with. Offsets are counted from where the
// stream starts.
class BiffSink {
public:
    virtual ~BiffSink() = default;
    // The next bytes of the stream, in order.
    virtual void append(const uint8_t* data, size_t size) = 0;
    // Overwrites 4 bytes that append() has already been given.
    virtual void patch32(uint64_t streamOffset, uint32_t value) = 0;
};

// Appends records to a buffer that may already hold bytes before the stream (the compound file header):
// offsets are counted from where the stream starts. The buffer is sized up front and filled through a
// cursor, so a record costs no allocation; bytes past the cursor are always zero, which records rely on for
// the fields they leave unset. close() (or the destructor) cuts the buffer back to what was written.
//
// With a sink the buffer is bounded instead: when it is full, every finished record goes to the sink and
// the buffer starts over, so a stream of any size needs no more memory than the buffer. A record that is
// still open (begin() without end()) stays in the buffer, since end() patches its header. close() hands
// over the rest; the destructor does not, so that an exception never ends in a write.
class BiffWriter {
public:
    explicit BiffWriter(std::vector<uint8_t>& out, size_t sizeHint = 0)
        : m_out(out), m_base(out.size()), m_pos(out.size())
    {
        m_out.resize(m_pos + sizeHint);
    }
    BiffWriter(std::vector<uint8_t>& buffer, BiffSink& sink, size_t bufferSize)
        : m_out(buffer), m_base(buffer.size()), m_pos(buffer.size()), m_sink(&sink)
    {
        // Room for the largest record besides, so that a full buffer can always take one more.
        m_out.resize(m_pos + std::max(bufferSize, kMaxRecordBody + 4));
    }
    ~BiffWriter()
    {
        if (!m_sink)
            close();
    }
    BiffWriter(const BiffWriter&) = delete;
    BiffWriter& operator=(const BiffWriter&) = delete;
    void close()
    {
        if (m_sink) {
            m_open = false;
            flush();
        }
        m_out.resize(m_pos);
    }

    // Converts UTF-8 to UTF-16, replacing each malformed sequence by U+FFFD so that a stray byte never
    // turns into a string that some reader rejects. Appends to `out`.
    static void appendUtf16(std::string_view utf8, std::u16string& out);
    // True when every unit fits BIFF8's 8-bit form (Latin-1: the units' low bytes).
    static bool fitsLatin1(std::u16string_view units);
    // The RK encoding of `value` when it reproduces the value bit for bit, as a reader decodes it.
    static bool encodeRk(double value, uint32_t& rk);
    static double decodeRk(uint32_t rk);

    uint32_t position() const { return static_cast<uint32_t>(size()); }
    // Bytes written so far, including those already handed to the sink.
    uint64_t size() const { return m_flushed + (m_pos - m_base); }

    // A record of a known size: returns its body, all zeros, for the caller to fill before the next append.
    uint8_t* fixed(uint16_t type, uint16_t bodySize)
    {
        uint8_t* p = grow(size_t(4) + bodySize);
        putLe16(p, type);
        putLe16(p + 2, bodySize);
        return p + 4;
    }
    void empty(uint16_t type) { fixed(type, 0); }
    void u16Record(uint16_t type, uint16_t value) { putLe16(fixed(type, 2), value); }

    // A record of a size found while writing it; end() checks the size and patches the header.
    void begin(uint16_t type);
    void end();
    size_t bodySize() const { return m_pos - m_recordStart - 4; }
    void u8(uint8_t v) { *grow(1) = v; }
    void u16(uint16_t v) { putLe16(grow(2), v); }
    void u32(uint32_t v) { putLe32(grow(4), v); }
    void bytes(const void* data, size_t size);
    // The characters of a BIFF8 string after its flags byte, 8-bit when `latin1`.
    void chars(std::u16string_view units, bool latin1);
    // XLUnicodeString (u16 count) or ShortXLUnicodeString (u8 count): count, flags, characters.
    void unicodeString(std::u16string_view units);
    void shortUnicodeString(std::u16string_view units);

    // Buffers are flushed only between records, so a field never straddles the bytes already sent.
    void patch32(uint64_t streamOffset, uint32_t v)
    {
        if (streamOffset >= m_flushed)
            putLe32(m_out.data() + m_base + (streamOffset - m_flushed), v);
        else
            m_sink->patch32(streamOffset, v);
    }

private:
    uint8_t* grow(size_t n)
    {
        if (m_out.size() - m_pos < n) [[unlikely]]
            makeRoom(n);
        uint8_t* p = m_out.data() + m_pos;
        m_pos += n;
        return p;
    }
    void makeRoom(size_t n);
    void flush();

    std::vector<uint8_t>& m_out;
    size_t m_base;
    size_t m_pos;
    size_t m_recordStart = 0;
    bool m_open = false;
    BiffSink* m_sink = nullptr;
    uint64_t m_flushed = 0;
};

// Writes SST and its CONTINUE records, then EXTSST. A string's header never splits; when its characters
// cross into a CONTINUE, that record starts with a fresh flags byte, as readers expect.
class SstWriter {
public:
    SstWriter(BiffWriter& out, uint32_t totalCount, uint32_t uniqueCount);
    void add(std::u16string_view units);
    // The same for text whose every character is one byte below 0x80, taken as it is: most catalog titles.
    void addAscii(std::string_view text);
    // Closes the SST and writes EXTSST for the strings added.
    void finish();

private:
    size_t room() const { return kMaxRecordBody - m_out.bodySize(); }
    template <typename Units> void write(Units units, bool latin1);

    struct Bucket {
        uint32_t streamOffset;
        uint16_t recordOffset;
    };

    BiffWriter& m_out;
    uint32_t m_count = 0;
    uint32_t m_bucketSize = 8;
    std::vector<Bucket> m_buckets;
};

} // namespace xls
