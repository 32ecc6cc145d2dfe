/*
 * Lays out a compound file around a single workbook stream. layoutFor computes how many sectors
 * each part takes, and trailer and header both derive the same sector positions from that layout:
 * stream, FAT, DIFAT, directory. finish does it all in one buffer that begin prepared; a caller
 * that writes to disk uses checkedLayout, trailer and header itself, with the same layout for
 * both.
 */
#include "CompoundFileWriter.h"

#include "BiffWriter.h"
#include "Error.h"

#include <algorithm>
#include <string_view>

namespace xls {

namespace {

constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kLinksPerSector = CompoundFileWriter::kSectorSize / 4; // 128
constexpr size_t kDifatPerSector = kLinksPerSector - 1;                 // 127 + next pointer
constexpr size_t kHeaderDifat = 109;
constexpr size_t kMiniStreamCutoff = 4096;

// Rounds up, so ceilDiv(513, 512) is 2; `b` must not be zero.
size_t ceilDiv(size_t a, size_t b)
{
    return (a + b - 1) / b;
}

// Writes just the fields that are not zero, so the 128 bytes must be zeroed beforehand. The name
// field is 64 bytes, which leaves room for 31 units and the terminator.
void writeDirectoryEntry(uint8_t* e, std::u16string_view name, uint8_t type, uint32_t child, uint32_t start,
                         uint32_t size)
{
    for (size_t i = 0; i < name.size(); ++i)
        putLe16(e + 2 * i, name[i]);
    // The length is in bytes and includes the terminator: "Workbook" gives (8 + 1) * 2 = 18.
    putLe16(e + 0x40, static_cast<uint16_t>((name.size() + 1) * 2));
    e[0x42] = type;
    e[0x43] = 1; // black: a tree of one node per level is a valid red-black tree
    putLe32(e + 0x44, kNoStream);
    putLe32(e + 0x48, kNoStream);
    putLe32(e + 0x4C, child);
    putLe32(e + 0x74, start);
    putLe32(e + 0x78, size);
}

} // namespace

std::vector<uint8_t> CompoundFileWriter::begin(size_t streamSizeHint)
{
    std::vector<uint8_t> file;
    const Layout l = layoutFor(streamSizeHint);
    // The + 1 is the directory sector. With a good hint the stream and the trailer can be appended
    // without moving the buffer.
    file.reserve(kHeaderSize + (size_t(l.streamSectors) + l.fatSectors + l.difatSectors + 1) * kSectorSize);
    file.resize(kHeaderSize);
    return file;
}

CompoundFileWriter::Layout CompoundFileWriter::layoutFor(size_t streamSize)
{
    Layout l;
    // Whole blocks of 4096 bytes, and at least one: 5000 bytes become 8192, or 16 sectors, and an
    // empty stream becomes 4096.
    l.paddedStreamSize = std::max(kMiniStreamCutoff, ceilDiv(streamSize, kMiniStreamCutoff) * kMiniStreamCutoff);
    const size_t streamSectors = l.paddedStreamSize / kSectorSize;
    // The FAT covers itself and the DIFAT sectors too, so grow it until it covers every sector.
    size_t fat = ceilDiv(streamSectors + 1, kLinksPerSector);
    size_t difat = 0;
    for (;;) {
        // The header lists 109 FAT sectors, so a 110th brings in the first DIFAT sector.
        difat = fat > kHeaderDifat ? ceilDiv(fat - kHeaderDifat, kDifatPerSector) : 0;
        const size_t need = ceilDiv(streamSectors + fat + difat + 1, kLinksPerSector);
        if (need <= fat)
            break;
        // For 1016 stream sectors the first guess is 8 FAT sectors, but 1016 + 8 + 1 = 1025 links
        // need 9; with 9 the total is 1026, which still fits, and the loop ends.
        fat = need;
    }
    // Clamped instead of wrapped, since this function accepts sizes that checkedLayout would
    // refuse.
    l.streamSectors = static_cast<uint32_t>(std::min<size_t>(streamSectors, UINT32_MAX));
    l.fatSectors = static_cast<uint32_t>(std::min<size_t>(fat, UINT32_MAX));
    l.difatSectors = static_cast<uint32_t>(std::min<size_t>(difat, UINT32_MAX));
    return l;
}

CompoundFileWriter::Layout CompoundFileWriter::checkedLayout(size_t streamSize)
{
    // Stream sizes are 32-bit in version 3 and sector numbers must stay below the markers.
    if (streamSize > 0xF0000000u)
        throw Error(Error::Kind::Write, "книга слишком велика для формата .xls");
    return layoutFor(streamSize);
}

// Expects the buffer from begin with the stream appended. The stream size is taken before padding,
// and the header is written last, through a pointer fetched after the insert, which may move the
// buffer.
void CompoundFileWriter::finish(std::vector<uint8_t>& file)
{
    const Layout l = checkedLayout(file.size() - kHeaderSize);
    file.resize(kHeaderSize + l.paddedStreamSize, 0);
    const std::vector<uint8_t> tail = trailer(l);
    file.insert(file.end(), tail.begin(), tail.end());
    header(l, file.data());
}

std::vector<uint8_t> CompoundFileWriter::trailer(const Layout& l)
{
    // The stream starts at sector 0, so its sector count is also the number of the first FAT
    // sector. These three positions must agree with those in header.
    const uint32_t fatStart = l.streamSectors;
    const uint32_t difatStart = fatStart + l.fatSectors;
    const uint32_t dirSector = difatStart + l.difatSectors;
    std::vector<uint8_t> file;

    // FAT: the stream's chain, the FAT and DIFAT sectors marked as such, the directory's one-sector chain.
    file.resize(size_t(l.fatSectors) * kSectorSize, 0xFF);
    // Valid only until the next resize, so the FAT is completed before the DIFAT space is added.
    uint8_t* fat = file.data();
    for (uint32_t s = 0; s < l.streamSectors; ++s)
        putLe32(fat + 4 * s, s + 1 < l.streamSectors ? s + 1 : kEndOfChain);
    for (uint32_t s = 0; s < l.fatSectors; ++s)
        putLe32(fat + 4 * (size_t(fatStart) + s), kFatSect);
    for (uint32_t s = 0; s < l.difatSectors; ++s)
        putLe32(fat + 4 * (size_t(difatStart) + s), kDifSect);
    putLe32(fat + 4 * size_t(dirSector), kEndOfChain);

    // DIFAT sectors: the FAT sectors after the header's 109, 127 a sector, each pointing at the next.
    const size_t difatAt = file.size();
    // The 0xFF fill makes unused slots read as free sectors.
    file.resize(difatAt + size_t(l.difatSectors) * kSectorSize, 0xFF);
    for (uint32_t d = 0; d < l.difatSectors; ++d) {
        uint8_t* sec = file.data() + difatAt + size_t(d) * kSectorSize;
        for (size_t k = 0; k < kDifatPerSector; ++k) {
            // The second DIFAT sector, for example, starts at FAT sector 109 + 127 = 236.
            const size_t fatIndex = kHeaderDifat + size_t(d) * kDifatPerSector + k;
            if (fatIndex < l.fatSectors)
                putLe32(sec + 4 * k, fatStart + static_cast<uint32_t>(fatIndex));
        }
        putLe32(sec + 4 * kDifatPerSector, d + 1 < l.difatSectors ? difatStart + d + 1 : kEndOfChain);
    }

    // Directory: the root (no mini stream), the workbook stream, two unused entries.
    const size_t dirAt = file.size();
    file.resize(dirAt + kSectorSize, 0);
    uint8_t* dir = file.data() + dirAt;
    // Child 1 is the slot of the workbook entry written next.
    writeDirectoryEntry(dir, u"Root Entry", 5, 1, kEndOfChain, 0);
    // The padded size is recorded, not the original one; being 4096 or more, it keeps readers from
    // looking in the mini stream.
    writeDirectoryEntry(dir + 128, u"Workbook", 2, kNoStream, 0, static_cast<uint32_t>(l.paddedStreamSize));
    for (int i = 2; i < 4; ++i) {
        uint8_t* e = dir + 128 * i;
        putLe32(e + 0x44, kNoStream);
        putLe32(e + 0x48, kNoStream);
        putLe32(e + 0x4C, kNoStream);
    }
    return file;
}

void CompoundFileWriter::header(const Layout& l, uint8_t* h)
{
    const uint32_t fatStart = l.streamSectors;
    const uint32_t difatStart = fatStart + l.fatSectors;
    const uint32_t dirSector = difatStart + l.difatSectors;
    std::fill(h, h + kHeaderSize, uint8_t(0));
    static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(kSignature), std::end(kSignature), h);
    putLe16(h + 0x18, 0x003E);
    putLe16(h + 0x1A, 0x0003);
    putLe16(h + 0x1C, 0xFFFE);
    putLe16(h + 0x1E, 9);
    putLe16(h + 0x20, 6);
    putLe32(h + 0x2C, l.fatSectors);
    putLe32(h + 0x30, dirSector);
    putLe32(h + 0x38, kMiniStreamCutoff);
    // There is no mini FAT, so its chain is empty and its count is zero.
    putLe32(h + 0x3C, kEndOfChain);
    putLe32(h + 0x40, 0);
    putLe32(h + 0x44, l.difatSectors ? difatStart : kEndOfChain);
    putLe32(h + 0x48, l.difatSectors);
    for (size_t k = 0; k < kHeaderDifat; ++k)
        putLe32(h + 0x4C + 4 * k, k < l.fatSectors ? fatStart + static_cast<uint32_t>(k) : kFreeSect);
}

} // namespace xls
