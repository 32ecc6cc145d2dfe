/*
 * Opens an OLE2 compound file held in memory and hands out its streams. The constructor checks the
 * header, then loads the sector links, the directory and the list of the root's children, in that
 * order, because each step reads what the one before it stored. walkChain turns a start sector
 * into a list of sector numbers for the directory, the regular streams and the small ones, and
 * sector fetches the bytes behind a number. readStream ties these together and returns either a
 * span into the file or a gathered copy.
 */
#include "CompoundFile.h"

#include "Codepage.h"
#include "LittleEndian.h"
#include "ReadError.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace xls {

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
// Numbers from here up are treated as markers, not as sectors, so the sector count is capped at
// this value.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kHeaderDifatSlots = 109;

// One bit per sector or directory entry, used to notice a second visit while following links.
// Indexes are not checked here, so callers compare them with the size first.
class Bitmap {
public:
    // Rounds up to whole words: 65 bits need (65 + 63) / 64 = 2.
    explicit Bitmap(size_t bits) : m_words((bits + 63) / 64, 0) {}
    // Marks the bit and says whether it was already set.
    bool testAndSet(size_t i)
    {
        uint64_t& w = m_words[i / 64];
        const uint64_t mask = uint64_t(1) << (i % 64);
        const bool was = (w & mask) != 0;
        w |= mask;
        return was;
    }

private:
    std::vector<uint64_t> m_words;
};

// Names are held as UTF-8, so just the bytes A to Z are folded; the bytes of other letters must
// match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

StreamBytes::StreamBytes(StreamBytes&& other) noexcept
{
    *this = std::move(other);
}

StreamBytes& StreamBytes::operator=(StreamBytes&& other) noexcept
{
    if (this != &other) {
        // Asked before the move, because isCopy looks at the vector that the next line takes away.
        const bool owned = other.isCopy();
        m_owned = std::move(other.m_owned);
        // A view over owned bytes is rebuilt on this object's vector; a borrowed view is taken
        // over as it is.
        m_view = owned ? std::span<const uint8_t>(m_owned) : other.m_view;
        // Leaves the source with no bytes, so its view cannot point into storage that now belongs
        // to this object.
        other.m_owned.clear();
        other.m_view = {};
    }
    return *this;
}

bool CompoundFile::hasSignature(std::span<const uint8_t> bytes)
{
    return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

CompoundFile::CompoundFile(std::span<const uint8_t> bytes, std::string displayName)
    : m_bytes(bytes), m_name(std::move(displayName))
{
    // Tested before the length, so a short file of another type is reported as not a compound file
    // rather than as truncated.
    if (!hasSignature(bytes))
        fail(Error::Kind::NotCompoundFile, {});
    // The fixed header ends at byte 512: the last of the 109 FAT locations starts at 0x4C + 4 *
    // 108 = 508.
    if (bytes.size() < 512)
        fail(Error::Kind::Truncated, "заголовок составного документа неполон");
    const uint8_t* h = bytes.data();
    if (loadU16(h + 0x1C) != 0xFFFE)
        fail(Error::Kind::Corrupt, "неверный порядок байтов в заголовке составного документа");
    const uint16_t major = loadU16(h + 0x1A);
    const uint16_t shift = loadU16(h + 0x1E);
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        fail(Error::Kind::Corrupt, "неизвестная версия составного документа (" + std::to_string(major) + ", сектор 2^" +
                                       std::to_string(shift) + ")");
    // The shift 6 means 2^6 = 64 bytes, the size that kMiniSectorSize builds in.
    if (loadU16(h + 0x20) != 6)
        fail(Error::Kind::Corrupt, "неверный размер мини-сектора");
    m_v3 = major == 3;
    m_sectorSize = 1u << shift;
    // The header takes up one sector-sized block, 4096 bytes in version 4, so sectors exist only
    // when the file is longer than that.
    if (bytes.size() <= m_sectorSize)
        fail(Error::Kind::Truncated, "в составном документе нет ни одного сектора");
    // A short last sector is read as if zero-filled: some writers do not pad the file.
    const uint64_t count = (uint64_t(bytes.size()) - m_sectorSize + m_sectorSize - 1) / m_sectorSize;
    // The count is rounded up to include a partial last sector: 1300 bytes with 512-byte sectors
    // give 1299 / 512 = 2. The cap keeps valid sector numbers below the markers.
    m_sectorCount = static_cast<uint32_t>(std::min<uint64_t>(count, kMaxRegularSector));

    m_firstDirSector = loadU32(h + 0x30);
    m_miniCutoff = loadU32(h + 0x38);
    m_firstMiniFatSector = loadU32(h + 0x3C);
    // The FAT comes first, since the directory is itself a chain in it; the children are collected
    // last, since their tree links are indexes into the directory.
    readFat(loadU32(h + 0x2C), loadU32(h + 0x44));
    readDirectory();
    collectRootChildren();
}

void CompoundFile::fail(Error::Kind kind, std::string_view detail) const
{
    throwReadError(kind, m_name, detail);
}

// Picks the error for a sector number outside the file. `addressable` is how many sectors the
// allocation table can describe: with 256 links and 200 sectors present, sector 230 means a
// truncated file and sector 300 a corrupt one.
void CompoundFile::failSector(uint32_t index, size_t addressable, std::string_view what) const
{
    // A sector that the allocation table knows but the file does not hold means the file was cut short.
    if (index < addressable && index <= kMaxRegularSector)
        fail(Error::Kind::Truncated, std::string(what) + ": сектор " + std::to_string(index) + " за концом файла");
    fail(Error::Kind::Corrupt, std::string(what) + ": неверный номер сектора " + std::to_string(index));
}

// The result points into the file, or into `scratch` when the last sector is short, so it holds
// only until the same scratch buffer is used again. Callers check the index against m_sectorCount
// first.
std::span<const uint8_t> CompoundFile::sector(uint32_t index, std::vector<uint8_t>& scratch) const
{
    // Sector 0 follows the header block, hence the + 1: with 512-byte sectors, sector 3 starts at
    // byte 2048.
    const uint64_t offset = (uint64_t(index) + 1) * m_sectorSize;
    if (offset + m_sectorSize <= m_bytes.size())
        return m_bytes.subspan(static_cast<size_t>(offset), m_sectorSize);
    scratch.assign(m_sectorSize, 0);
    if (offset < m_bytes.size())
        std::memcpy(scratch.data(), m_bytes.data() + offset, m_bytes.size() - static_cast<size_t>(offset));
    return scratch;
}

// Works in two passes: collect the numbers of the sectors that hold the FAT, from the header and
// then from the DIFAT chain, and afterwards join their contents into m_fat. If the list stops
// early, m_fat is simply shorter, and walkChain reports a sector that has no link.
void CompoundFile::readFat(uint32_t fatSectors, uint32_t difatStart)
{
    // Bounds the reservations below by the real file size, whatever count the header claims.
    if (fatSectors > m_sectorCount)
        fail(Error::Kind::Corrupt, "секторов таблицы размещения больше, чем секторов в файле");
    const uint32_t perSector = m_sectorSize / 4;
    const size_t addressable = size_t(fatSectors) * perSector;
    std::vector<uint32_t> locations;
    locations.reserve(fatSectors);
    bool stopped = false;
    // Writers end the list in different ways (FREESECT, ENDOFCHAIN, even DIFSECT); the FAT-sector count in the
    // header decides how many entries we take.
    auto take = [&](uint32_t s) {
        if (s >= kMaxRegularSector) {
            stopped = true;
            return;
        }
        if (s >= m_sectorCount)
            failSector(s, addressable, "таблица размещения");
        locations.push_back(s);
    };
    for (uint32_t i = 0; i < kHeaderDifatSlots && locations.size() < fatSectors && !stopped; ++i)
        take(loadU32(m_bytes.data() + 0x4C + 4 * i));

    std::vector<uint8_t> scratch;
    Bitmap seen(m_sectorCount);
    uint32_t next = difatStart;
    while (locations.size() < fatSectors && !stopped && next < kMaxRegularSector) {
        if (next >= m_sectorCount)
            failSector(next, addressable, "цепочка DIFAT");
        if (seen.testAndSet(next))
            fail(Error::Kind::Corrupt, "цикл в цепочке DIFAT");
        const auto data = sector(next, scratch);
        // The last slot of a DIFAT sector is the number of the next one, so a 512-byte sector
        // yields 127 locations and not 128.
        for (uint32_t i = 0; i + 1 < perSector && locations.size() < fatSectors && !stopped; ++i)
            take(loadU32(data.data() + 4 * i));
        next = loadU32(data.data() + 4 * (perSector - 1));
    }

    // The sectors are joined in list order, because position s of the table must be the link that
    // follows sector s.
    m_fat.reserve(locations.size() * perSector);
    for (uint32_t s : locations) {
        const auto data = sector(s, scratch);
        for (uint32_t i = 0; i < perSector; ++i)
            m_fat.push_back(loadU32(data.data() + 4 * i));
    }
}

// Follows `links` from `start` until the end marker or until `needed` sectors are found. A chain
// that ends early is returned short, so callers that ask for a number must compare the size; the
// maximum size_t value asks for the whole chain. The same walk serves the FAT and the mini FAT,
// with `sectorCount` as the limit of the matching space.
std::vector<uint32_t> CompoundFile::walkChain(uint32_t start, const std::vector<uint32_t>& links,
                                              uint32_t sectorCount, size_t needed, std::string_view what) const
{
    std::vector<uint32_t> chain;
    // Callers with a real count have already held the stream size against the file or the mini
    // stream, so this cannot reserve an absurd amount.
    if (needed != std::numeric_limits<size_t>::max())
        chain.reserve(needed);
    Bitmap seen(sectorCount);
    uint32_t s = start;
    while (s != kEndOfChain && chain.size() < needed) {
        if (s >= sectorCount) {
            // A marker other than the end of chain, such as a free sector, means the links break
            // off midway.
            if (s >= kMaxRegularSector)
                fail(Error::Kind::Corrupt, std::string(what) + ": цепочка секторов оборвана");
            failSector(s, links.size(), what);
        }
        if (seen.testAndSet(s))
            fail(Error::Kind::Corrupt, std::string(what) + ": цикл в цепочке секторов");
        chain.push_back(s);
        if (s >= links.size())
            fail(Error::Kind::Corrupt, std::string(what) + ": сектор " + std::to_string(s) +
                                           " не описан в таблице размещения");
        s = links[s];
    }
    return chain;
}

// Keeps a record for every 128-byte slot, unused ones included, because the tree links and
// readStream address entries by slot number.
void CompoundFile::readDirectory()
{
    const auto chain =
        walkChain(m_firstDirSector, m_fat, m_sectorCount, std::numeric_limits<size_t>::max(), "каталог");
    if (chain.empty())
        fail(Error::Kind::Corrupt, "каталог составного документа пуст");
    const uint32_t perSector = m_sectorSize / 128;
    m_entries.reserve(chain.size() * perSector);
    std::vector<uint8_t> scratch;
    for (uint32_t s : chain) {
        const auto data = sector(s, scratch);
        for (uint32_t i = 0; i < perSector; ++i) {
            const uint8_t* e = data.data() + 128 * i;
            Entry entry;
            // The stored length is in bytes and counts the terminator: "Workbook" has 18, which
            // gives 9 units and is cut to 8 at the zero. The cap of 64 is the size of the name
            // field.
            const size_t nameBytes = std::min<size_t>(loadU16(e + 0x40), 64);
            size_t units = nameBytes / 2;
            for (size_t u = 0; u < units; ++u) {
                if (loadU16(e + 2 * u) == 0) {
                    units = u;
                    break;
                }
            }
            Utf16Decoder decoder;
            decoder.append(e, units, entry.name);
            decoder.finish(entry.name);
            entry.type = e[0x42];
            entry.left = loadU32(e + 0x44);
            entry.right = loadU32(e + 0x48);
            entry.child = loadU32(e + 0x4C);
            entry.start = loadU32(e + 0x74);
            // Version 3 files may hold garbage in the high half of the size.
            entry.size = m_v3 ? loadU32(e + 0x78) : loadU64(e + 0x78);
            m_entries.push_back(std::move(entry));
        }
    }
    // Entry 0 is used as the root from here on, for its child link and for the mini stream's start
    // and size.
    if (m_entries[0].type != 5)
        fail(Error::Kind::Corrupt, "первая запись каталога не является корневой");
}

void CompoundFile::collectRootChildren()
{
    // In-order walk of the red-black tree of the root's children, iterative so that a deep (hostile) tree
    // cannot exhaust the stack.
    Bitmap seen(m_entries.size());
    std::vector<uint32_t> stack;
    uint32_t node = m_entries[0].child;
    while (node != kNoStream || !stack.empty()) {
        while (node != kNoStream) {
            if (node >= m_entries.size())
                fail(Error::Kind::Corrupt, "неверная ссылка в каталоге составного документа");
            // Entry 0 is the root itself, so a link back to it is a loop just like a second visit.
            // Since no entry is visited twice, the walk ends after at most one step per entry.
            if (node == 0 || seen.testAndSet(node))
                fail(Error::Kind::Corrupt, "цикл в каталоге составного документа");
            stack.push_back(node);
            node = m_entries[node].left;
        }
        node = stack.back();
        stack.pop_back();
        m_rootChildren.push_back(node);
        node = m_entries[node].right;
    }
}

// A storage of the same name is passed over, and the first match in tree order wins.
std::optional<uint32_t> CompoundFile::findRootStream(std::string_view name) const
{
    for (uint32_t i : m_rootChildren) {
        if (m_entries[i].type == 2 && equalsIgnoringAsciiCase(m_entries[i].name, name))
            return i;
    }
    return std::nullopt;
}

// The mini stream is the root entry's own chain of regular sectors, and small streams are cut out
// of it by way of the mini FAT. Both are loaded together and kept for later calls.
const StreamBytes& CompoundFile::miniStream() const
{
    if (m_miniStream)
        return *m_miniStream;
    const Entry& root = m_entries[0];
    const uint64_t size = root.size;
    // Checked before the buffer is allocated, so a false size cannot ask for more memory than the
    // file could fill.
    if (size > uint64_t(m_sectorCount) * m_sectorSize)
        fail(Error::Kind::Truncated, "мини-поток длиннее файла");
    const size_t needed = static_cast<size_t>((size + m_sectorSize - 1) / m_sectorSize);
    const auto chain = walkChain(root.start, m_fat, m_sectorCount, needed, "мини-поток");
    if (chain.size() < needed)
        fail(Error::Kind::Truncated, "мини-поток короче заявленного размера");

    const auto miniChain = walkChain(m_firstMiniFatSector, m_fat, m_sectorCount,
                                     std::numeric_limits<size_t>::max(), "таблица мини-секторов");
    std::vector<uint8_t> scratch;
    std::vector<uint32_t> miniFat;
    miniFat.reserve(miniChain.size() * (m_sectorSize / 4));
    for (uint32_t s : miniChain) {
        const auto data = sector(s, scratch);
        for (uint32_t i = 0; i < m_sectorSize / 4; ++i)
            miniFat.push_back(loadU32(data.data() + 4 * i));
    }

    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t done = 0;
    for (uint32_t s : chain) {
        const auto data = sector(s, scratch);
        const size_t n = std::min<size_t>(m_sectorSize, bytes.size() - done);
        std::memcpy(bytes.data() + done, data.data(), n);
        done += n;
    }
    // Both caches are set after the last check that can fail; an error above leaves them unset and
    // the next call starts over.
    m_miniFat = std::move(miniFat);
    m_miniStream.emplace(std::move(bytes));
    return *m_miniStream;
}

// Takes one of three ways: small streams are copied from the mini stream, contiguous ones become a
// span into the file, and scattered ones are gathered sector by sector.
StreamBytes CompoundFile::readStream(uint32_t index) const
{
    if (index >= m_entries.size() || m_entries[index].type != 2)
        fail(Error::Kind::Corrupt, "запись каталога не является потоком");
    const Entry& e = m_entries[index];
    if (e.size == 0)
        return StreamBytes();

    if (e.size < m_miniCutoff) {
        // This call also fills m_miniFat, so it must come before the chain walk below.
        const auto mini = miniStream().bytes();
        if (e.size > mini.size())
            fail(Error::Kind::Truncated, "поток «" + e.name + "» длиннее мини-потока");
        const auto size = static_cast<size_t>(e.size);
        const size_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
        // Rounded down, so a mini sector that the mini stream holds only in part cannot be
        // addressed.
        const auto miniSectors = static_cast<uint32_t>(mini.size() / kMiniSectorSize);
        const auto chain = walkChain(e.start, m_miniFat, miniSectors, needed, "поток «" + e.name + "»");
        if (chain.size() < needed)
            fail(Error::Kind::Truncated, "поток «" + e.name + "» короче заявленного размера");
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < chain.size(); ++i) {
            // The last piece may be partial: 100 bytes take two mini sectors, 64 bytes from the
            // first and 36 from the second.
            const size_t n = std::min<size_t>(kMiniSectorSize, size - i * kMiniSectorSize);
            std::memcpy(bytes.data() + i * kMiniSectorSize, mini.data() + size_t(chain[i]) * kMiniSectorSize, n);
        }
        return StreamBytes(std::move(bytes));
    }

    if (e.size > uint64_t(m_sectorCount) * m_sectorSize)
        fail(Error::Kind::Truncated, "поток «" + e.name + "» длиннее файла");
    const auto size = static_cast<size_t>(e.size);
    const size_t needed = (size + m_sectorSize - 1) / m_sectorSize;
    const auto chain = walkChain(e.start, m_fat, m_sectorCount, needed, "поток «" + e.name + "»");
    if (chain.size() < needed)
        fail(Error::Kind::Truncated, "поток «" + e.name + "» короче заявленного размера");

    bool contiguous = true;
    for (size_t i = 1; i < chain.size() && contiguous; ++i)
        contiguous = chain[i] == chain[0] + i;
    // The chain has at least one sector here, because empty streams returned earlier and shorter
    // chains have failed.
    const uint64_t offset = (uint64_t(chain[0]) + 1) * m_sectorSize;
    // A stream that runs past the end of a file with a short last sector cannot be a span; it is
    // copied below, where sector supplies the missing zeros.
    if (contiguous && offset + size <= m_bytes.size())
        return StreamBytes(m_bytes.subspan(static_cast<size_t>(offset), size));

    std::vector<uint8_t> bytes(size);
    std::vector<uint8_t> scratch;
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto data = sector(chain[i], scratch);
        const size_t n = std::min<size_t>(m_sectorSize, size - i * m_sectorSize);
        std::memcpy(bytes.data() + i * m_sectorSize, data.data(), n);
    }
    return StreamBytes(std::move(bytes));
}

} // namespace xls
