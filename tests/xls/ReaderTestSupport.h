/*
 * Assembles compound files and BIFF record streams in memory, byte by byte, as input for tests.
 * Biff appends records to an Out buffer, whose bytes can be given to CfbBuilder::add as one
 * stream; build() then returns the whole image. A sheet's position is known only once the sheet is
 * written, so boundSheet() leaves a zero field that patch32() fills afterwards. build() also
 * leaves its sector lists in the builder, and the entry offset methods look them up, so call those
 * only after build(). A test can then overwrite a single field of the returned image with put16 or
 * put32.
 */
#pragma once
// Hand-built compound files and BIFF streams for the reader's tests. Kept apart from the reader and the
// writer, so that a test cannot share a mistake with the code it checks.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace readertest {

using Bytes = std::vector<uint8_t>;

// Reserved FAT values, not sector numbers: unused, end of chain, a sector holding FAT, a sector
// holding DIFAT. kFree also serves in directory entries as the empty sibling or child link.
inline constexpr uint32_t kFree = 0xFFFFFFFF;
inline constexpr uint32_t kEnd = 0xFFFFFFFE;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;

// Overwrites bytes that must already exist: the indexing is unchecked and the vector does not
// grow. Use Out to append.
inline void put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get32(const Bytes& b, size_t at)
{
    // Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more
    // shifted by 24 would not fit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Little-endian byte appender.
struct Out {
    Bytes b;
    Out& u8(uint8_t v) { b.push_back(v); return *this; }
    // Low byte first: u16(0x0809) appends 09 08. u32 and f64 are built on this and inherit the
    // order.
    Out& u16(uint16_t v) { u8(static_cast<uint8_t>(v)); return u8(static_cast<uint8_t>(v >> 8)); }
    Out& u32(uint32_t v) { u16(static_cast<uint16_t>(v)); return u16(static_cast<uint16_t>(v >> 16)); }
    Out& f64(double d)
    {
        // The bits are copied, since a cast would convert the value instead. The low half goes
        // first, so 1.0 (0x3FF0000000000000) ends with the bytes F0 3F.
        uint64_t v;
        std::memcpy(&v, &d, 8);
        u32(static_cast<uint32_t>(v));
        return u32(static_cast<uint32_t>(v >> 32));
    }
    Out& bytes(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Out& bytes(const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    // Appends bare code units; any length or flag byte in front of them is up to the caller.
    Out& utf16(std::u16string_view s)
    {
        for (char16_t c : s)
            u16(static_cast<uint16_t>(c));
        return *this;
    }
};

// A compound file of the streams given, laid out simply: big streams in regular sectors (contiguous unless
// `interleave`), small ones in the mini stream, then the MiniFAT, the directory and the FAT. The layout is
// kept so that tests can break one link at a time.
struct CfbBuilder {
    struct Stream {
        std::u16string name;
        Bytes data;
        int parent = -1; // index of a storage among `streams`, or -1 for the root
        bool storage = false;
    };
    // Use 512 or 4096: for anything but 512, build() writes version 4 and a sector shift of 12,
    // which fits 4096 alone.
    uint32_t sectorSize = 512;
    std::vector<Stream> streams;
    bool interleave = false;    // big streams take alternate sectors, so their chains are not contiguous
    uint32_t minFatSectors = 0; // declare at least this many FAT sectors (more than 109 needs DIFAT)

    // Filled by build().
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<uint32_t> fatSectors;
    std::vector<uint32_t> difatSectors;
    // Stays empty for storages and for streams without data, so check before taking the first
    // element.
    std::vector<std::vector<uint32_t>> chains; // per stream: its sectors (mini sectors for small streams)
    std::vector<uint32_t> dirSectors;
    std::vector<uint32_t> miniFatSectors;
    std::vector<uint32_t> miniStreamSectors;

    // Streams are numbered in the order added, and `parent` is such a number. One that matches no
    // element still gets a directory entry, but nothing links to it.
    CfbBuilder& add(std::u16string name, Bytes data, int parent = -1)
    {
        streams.push_back({std::move(name), std::move(data), parent, false});
        return *this;
    }
    CfbBuilder& addStorage(std::u16string name)
    {
        streams.push_back({std::move(name), {}, -1, true});
        return *this;
    }

    // The header fills one whole sector, hence the + 1: with 512-byte sectors, sector 0 starts at
    // 512 and sector 2 at 1536.
    size_t sectorOffset(uint32_t s) const { return (size_t(s) + 1) * sectorSize; }
    // Where FAT entry `s` lives in the image.
    size_t fatEntryOffset(uint32_t s) const { return sectorOffset(fatSectors[s / (sectorSize / 4)]) + 4 * (s % (sectorSize / 4)); }
    size_t miniFatEntryOffset(uint32_t s) const
    {
        // With 512-byte sectors a MiniFAT sector holds 128 entries, so mini sector 130 is found in
        // miniFatSectors[1], 8 bytes in.
        return sectorOffset(miniFatSectors[s / (sectorSize / 4)]) + 4 * (s % (sectorSize / 4));
    }
    // Directory entry i (0 is the root, stream k is entry k + 1).
    size_t dirEntryOffset(uint32_t i) const
    {
        return sectorOffset(dirSectors[i / (sectorSize / 128)]) + 128 * (i % (sectorSize / 128));
    }

    // Works in two passes: first every sector gets its number, then the image is allocated at its
    // final size and filled. Each result field is assigned afresh, so build() may be called again
    // after adding streams. Changing `fat` or `chains` afterwards does not touch the returned
    // bytes; patch the image through the offset methods.
    Bytes build()
    {
        const uint32_t perFat = sectorSize / 4;
        uint32_t next = 0;
        // Hands out the next `count` sector numbers. As `next` only grows, no two chains share a
        // sector; a count of 0 gives an empty chain.
        auto chainOf = [&](size_t count) {
            std::vector<uint32_t> c;
            for (size_t i = 0; i < count; ++i)
                c.push_back(next++);
            return c;
        };
        chains.assign(streams.size(), {});
        // Big streams.
        std::vector<size_t> big;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (!streams[i].storage && streams[i].data.size() >= 4096)
                big.push_back(i);
        }
        // Deals sectors out in turn until each stream has enough. Streams of 8 and 10 sectors get
        // 0, 2 ... 14 and 1, 3 ... 15, 16, 17. A single big stream has nothing to alternate with
        // and stays contiguous.
        if (interleave && big.size() >= 2) {
            size_t remaining = 0;
            std::vector<size_t> need;
            for (size_t i : big) {
                need.push_back((streams[i].data.size() + sectorSize - 1) / sectorSize);
                remaining += need.back();
            }
            while (remaining > 0) {
                for (size_t k = 0; k < big.size(); ++k) {
                    if (chains[big[k]].size() < need[k]) {
                        chains[big[k]].push_back(next++);
                        --remaining;
                    }
                }
            }
        } else {
            for (size_t i : big)
                chains[i] = chainOf((streams[i].data.size() + sectorSize - 1) / sectorSize);
        }
        // Small streams in the mini stream.
        Bytes mini;
        for (size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].storage || streams[i].data.size() >= 4096 || streams[i].data.empty())
                continue;
            // Rounded up to 64-byte mini sectors: 65 bytes take 2. `mini` is padded to a multiple
            // of 64 after each stream, so its size divided by 64 is the next free mini sector.
            const size_t n = (streams[i].data.size() + 63) / 64;
            for (size_t k = 0; k < n; ++k)
                chains[i].push_back(static_cast<uint32_t>(mini.size() / 64 + k));
            // A copy is padded because the directory entry must later record the stream's real
            // size.
            Bytes padded = streams[i].data;
            padded.resize(n * 64, 0);
            mini.insert(mini.end(), padded.begin(), padded.end());
        }
        miniFat.assign(mini.size() / 64, kFree);
        for (size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].storage || streams[i].data.size() >= 4096)
                continue;
            for (size_t k = 0; k < chains[i].size(); ++k)
                miniFat[chains[i][k]] = k + 1 < chains[i].size() ? chains[i][k + 1] : kEnd;
        }
        miniStreamSectors = chainOf((mini.size() + sectorSize - 1) / sectorSize);
        miniFatSectors = chainOf((miniFat.size() * 4 + sectorSize - 1) / sectorSize);
        const size_t entries = streams.size() + 1;
        dirSectors = chainOf((entries * 128 + sectorSize - 1) / sectorSize);

        // The FAT must also describe its own sectors, so the count is raised until it covers them
        // too, with 8 entries spare for DIFAT sectors. With 128 entries per sector, next = 119
        // fits in one (119 + 1 + 8 = 128), while 120 needs two.
        uint32_t fatCount = 1;
        while (size_t(fatCount) * perFat < next + fatCount + 8)
            ++fatCount;
        fatCount = std::max(fatCount, minFatSectors);
        // The header lists 109 FAT sectors; each DIFAT sector lists perFat - 1 more and keeps its
        // last slot for the link. With 512-byte sectors, 110 to 236 FAT sectors need one DIFAT
        // sector and 237 need two.
        const uint32_t difatCount = fatCount > 109 ? (fatCount - 109 + perFat - 2) / (perFat - 1) : 0;
        fatSectors = chainOf(fatCount);
        difatSectors = chainOf(difatCount);

        // Entries beyond the allocated sectors remain kFree, including those added by
        // minFatSectors.
        fat.assign(size_t(fatCount) * perFat, kFree);
        auto link = [&](const std::vector<uint32_t>& c) {
            for (size_t k = 0; k < c.size(); ++k)
                fat[c[k]] = k + 1 < c.size() ? c[k + 1] : kEnd;
        };
        for (size_t i : big)
            link(chains[i]);
        link(miniStreamSectors);
        link(miniFatSectors);
        link(dirSectors);
        for (uint32_t s : fatSectors)
            fat[s] = kFatSect;
        for (uint32_t s : difatSectors)
            fat[s] = kDifSect;

        const size_t headerSize = sectorSize; // v4 pads the 512-byte header to a whole sector
        Bytes img(headerSize + size_t(next) * sectorSize, 0);
        const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        std::memcpy(img.data(), sig, 8);
        put16(img, 0x18, 0x3E);
        put16(img, 0x1A, sectorSize == 512 ? 3 : 4);
        put16(img, 0x1C, 0xFFFE);
        put16(img, 0x1E, sectorSize == 512 ? 9 : 12);
        put16(img, 0x20, 6);
        // Version 3 files must have 0 here; only version 4 records the number of directory
        // sectors.
        put32(img, 0x28, sectorSize == 512 ? 0 : static_cast<uint32_t>(dirSectors.size()));
        put32(img, 0x2C, fatCount);
        put32(img, 0x30, dirSectors[0]);
        put32(img, 0x38, 4096);
        put32(img, 0x3C, miniFatSectors.empty() ? kEnd : miniFatSectors[0]);
        put32(img, 0x40, static_cast<uint32_t>(miniFatSectors.size()));
        put32(img, 0x44, difatSectors.empty() ? kEnd : difatSectors[0]);
        put32(img, 0x48, difatCount);
        // These slots end exactly at byte 512 (0x4C + 4 * 109), and unused ones must read as free,
        // since 0 is a valid sector number.
        for (uint32_t i = 0; i < 109; ++i)
            put32(img, 0x4C + 4 * i, i < fatCount ? fatSectors[i] : kFree);
        for (size_t d = 0; d < difatSectors.size(); ++d) {
            const size_t at = sectorOffset(difatSectors[d]);
            for (uint32_t i = 0; i + 1 < perFat; ++i) {
                // With 512-byte sectors the first DIFAT sector starts at FAT sector index 109 and
                // the second at 109 + 127 = 236.
                const size_t k = 109 + d * (perFat - 1) + i;
                put32(img, at + 4 * i, k < fatCount ? fatSectors[k] : kFree);
            }
            put32(img, at + 4 * (perFat - 1), d + 1 < difatSectors.size() ? difatSectors[d + 1] : kEnd);
        }
        for (size_t s = 0; s < fat.size(); ++s)
            put32(img, fatEntryOffset(static_cast<uint32_t>(s)), fat[s]);
        for (size_t s = 0; s < miniFat.size(); ++s)
            put32(img, miniFatEntryOffset(static_cast<uint32_t>(s)), miniFat[s]);
        for (size_t k = 0; k < miniStreamSectors.size(); ++k) {
            // The last sector may be only partly used; copying just what is left avoids reading
            // past the data, and the rest stays zero from the image's allocation.
            const size_t n = std::min<size_t>(sectorSize, mini.size() - k * sectorSize);
            std::memcpy(img.data() + sectorOffset(miniStreamSectors[k]), mini.data() + k * sectorSize, n);
        }
        for (size_t i : big) {
            const Bytes& d = streams[i].data;
            for (size_t k = 0; k < chains[i].size(); ++k) {
                const size_t n = std::min<size_t>(sectorSize, d.size() - k * sectorSize);
                std::memcpy(img.data() + sectorOffset(chains[i][k]), d.data() + k * sectorSize, n);
            }
        }

        // Directory: each parent's children as a chain of right siblings.
        auto entry = [&](uint32_t i, std::u16string_view name, uint8_t type, uint32_t start, uint64_t size) {
            const size_t at = dirEntryOffset(i);
            for (size_t k = 0; k < name.size() && k < 31; ++k)
                put16(img, at + 2 * k, static_cast<uint16_t>(name[k]));
            // The length is in bytes and counts the terminating zero: "Root Entry" has 10
            // characters and gives 22. Names are cut to 31 characters to fit the 64-byte field.
            put16(img, at + 0x40, static_cast<uint16_t>(2 * (std::min<size_t>(name.size(), 31) + 1)));
            img[at + 0x42] = type;
            img[at + 0x43] = 1;
            put32(img, at + 0x44, kFree);
            put32(img, at + 0x48, kFree);
            put32(img, at + 0x4C, kFree);
            put32(img, at + 0x74, start);
            put32(img, at + 0x78, static_cast<uint32_t>(size));
        };
        // The root entry's start and size describe the mini stream, through which all small
        // streams are reached.
        entry(0, u"Root Entry", 5, miniStreamSectors.empty() ? kEnd : miniStreamSectors[0], mini.size());
        for (size_t i = 0; i < streams.size(); ++i) {
            const auto& s = streams[i];
            // For a stream under 4096 bytes this is a mini sector number, otherwise a regular one;
            // the size tells a reader which.
            const uint32_t start = s.storage || s.data.empty() ? kEnd : chains[i][0];
            entry(static_cast<uint32_t>(i + 1), s.name, s.storage ? 1 : 2, start, s.data.size());
        }
        // Must follow the entry() calls, which reset the links. The first child goes into its
        // parent's child field, each later one into the previous child's right link. For a
        // storage, a stream inside it and a stream at the root, the root's child is 1, entry 1's
        // child is 2 and its right sibling 3.
        for (int parent = -1; parent < int(streams.size()); ++parent) {
            uint32_t prev = kFree;
            for (size_t i = 0; i < streams.size(); ++i) {
                if (streams[i].parent != parent)
                    continue;
                const auto id = static_cast<uint32_t>(i + 1);
                if (prev == kFree)
                    put32(img, dirEntryOffset(static_cast<uint32_t>(parent + 1)) + 0x4C, id);
                else
                    put32(img, dirEntryOffset(prev) + 0x48, id);
                prev = id;
            }
        }
        // Spare entries in the last directory sector need free links too, since a zero link would
        // name the root.
        for (size_t i = entries; i < dirSectors.size() * (sectorSize / 128); ++i) {
            const size_t at = dirEntryOffset(static_cast<uint32_t>(i));
            put32(img, at + 0x44, kFree);
            put32(img, at + 0x48, kFree);
            put32(img, at + 0x4C, kFree);
        }
        return img;
    }
};

// The i / 251 term keeps blocks distinguishable: i * 7 alone repeats every 256 bytes, so every
// 512-byte sector would look alike. With it, byte 0 is seed and byte 512 is seed + 2, so misplaced
// sectors show up.
inline Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return b;
}

// BIFF stream builder. Offsets of records are kept for BOUNDSHEET patching.
struct Biff {
    Out s;
    // Set this before adding records: bof(), boundSheet() and label() choose their layout by it.
    bool biff8 = true;

    // Where the next record will start. Taken just before a sheet's bof(), it is the value to
    // patch into that sheet's BOUNDSHEET.
    size_t offset() const { return s.b.size(); }
    // The length field has 16 bits and long bodies are not split, so keep them under 65,536 bytes.
    Biff& rec(uint16_t type, const Bytes& body)
    {
        s.u16(type).u16(static_cast<uint16_t>(body.size())).bytes(body);
        return *this;
    }
    Biff& bof(uint16_t kind)
    {
        Out o;
        o.u16(biff8 ? 0x0600 : 0x0500).u16(kind);
        if (biff8)
            o.u16(0x0DBB).u16(0x07CC).u32(0).u32(0x06);
        else
            o.u16(0x096C).u16(0x07C9);
        return rec(0x0809, o.b);
    }
    Biff& eof() { return rec(0x000A, {}); }
    // Returns the offset of the BOF-position field to patch later.
    size_t boundSheet(std::string_view name, uint8_t kind = 0, uint8_t visibility = 0)
    {
        Out o;
        o.u32(0).u8(visibility).u8(kind).u8(static_cast<uint8_t>(name.size()));
        if (biff8)
            o.u8(0);
        o.bytes(name);
        // Taken before rec() moves the end. The field follows the 4-byte record header: a record
        // starting at 20 has it at 24.
        const size_t at = offset() + 4;
        rec(0x0085, o.b);
        return at;
    }
    void patch32(size_t at, uint32_t v) { put32(s.b, at, v); }
    // Appends to the caller's `o`, not to the stream; the record exists only after the caller
    // passes `o.b` to rec().
    Biff& cellHeader(Out& o, uint16_t row, uint16_t col, uint16_t xf = 15)
    {
        o.u16(row).u16(col).u16(xf);
        return *this;
    }
    Biff& number(uint16_t row, uint16_t col, double v, uint16_t xf = 15)
    {
        Out o;
        cellHeader(o, row, col, xf);
        o.f64(v);
        return rec(0x0203, o.b);
    }
    // `v` is the encoded RK value, not a number to convert. Bit 1 marks an integer held in the
    // upper 30 bits, so 5 is passed as 5 << 2 | 2 = 22.
    Biff& rk(uint16_t row, uint16_t col, uint32_t v, uint16_t xf = 15)
    {
        Out o;
        cellHeader(o, row, col, xf);
        o.u32(v);
        return rec(0x027E, o.b);
    }
    Biff& blank(uint16_t row, uint16_t col, uint16_t xf = 15)
    {
        Out o;
        cellHeader(o, row, col, xf);
        return rec(0x0201, o.b);
    }
    Biff& labelSst(uint16_t row, uint16_t col, uint32_t index, uint16_t xf = 15)
    {
        Out o;
        cellHeader(o, row, col, xf);
        o.u32(index);
        return rec(0x00FD, o.b);
    }
    // LABEL with 8-bit text (BIFF8: Latin-1 with a flag byte; BIFF5: code-page bytes).
    Biff& label(uint16_t row, uint16_t col, std::string_view bytes, uint16_t xf = 15)
    {
        Out o;
        cellHeader(o, row, col, xf);
        o.u16(static_cast<uint16_t>(bytes.size()));
        if (biff8)
            o.u8(0);
        o.bytes(bytes);
        return rec(0x0204, o.b);
    }
    // Minimal globals for a workbook of the given sheets; returns the BOUNDSHEET fields to patch.
    std::vector<size_t> globals(const std::vector<std::string>& names, const Bytes& extra = {})
    {
        bof(0x0005);
        s.bytes(extra);
        std::vector<size_t> at;
        for (const auto& n : names)
            at.push_back(boundSheet(n));
        return at;
    }
};

} // namespace readertest
