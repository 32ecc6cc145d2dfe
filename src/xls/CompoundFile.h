#pragma once
// Read-only view of an OLE2 compound file (MS-CFB, versions 3 and 4) held in memory.
// Every sector index, chain and size is checked against the file; chain walks are bounded and detect cycles.
#include "Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// The bytes of one stream: a span into the file when its sectors are contiguous, else a gathered copy.
class StreamBytes {
public:
    StreamBytes() = default;
    explicit StreamBytes(std::span<const uint8_t> view) : m_view(view) {}
    explicit StreamBytes(std::vector<uint8_t> owned) : m_owned(std::move(owned)), m_view(m_owned) {}
    StreamBytes(StreamBytes&& other) noexcept;
    StreamBytes& operator=(StreamBytes&& other) noexcept;
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;

    std::span<const uint8_t> bytes() const { return m_view; }
    bool isCopy() const { return !m_owned.empty(); }

private:
    std::vector<uint8_t> m_owned;
    std::span<const uint8_t> m_view;
};

class CompoundFile {
public:
    struct Entry {
        std::string name; // UTF-8
        uint8_t type = 0; // 1 storage, 2 stream, 5 root
        uint32_t left = 0xFFFFFFFF;
        uint32_t right = 0xFFFFFFFF;
        uint32_t child = 0xFFFFFFFF;
        uint32_t start = 0;
        uint64_t size = 0;
    };

    static bool hasSignature(std::span<const uint8_t> bytes);

    // `bytes` must outlive this object and every StreamBytes it hands out. Throws xls::Error naming
    // `displayName`.
    CompoundFile(std::span<const uint8_t> bytes, std::string displayName);

    uint32_t sectorSize() const { return m_sectorSize; }
    const std::vector<Entry>& entries() const { return m_entries; }
    // Entry indexes of the root storage's direct children, in directory-tree order.
    const std::vector<uint32_t>& rootChildren() const { return m_rootChildren; }
    // The root's child stream of that name, compared ignoring ASCII case.
    std::optional<uint32_t> findRootStream(std::string_view name) const;
    StreamBytes readStream(uint32_t entry) const;

private:
    [[noreturn]] void fail(Error::Kind kind, std::string_view detail) const;
    [[noreturn]] void failSector(uint32_t index, size_t addressable, std::string_view what) const;
    std::span<const uint8_t> sector(uint32_t index, std::vector<uint8_t>& scratch) const;
    std::vector<uint32_t> walkChain(uint32_t start, const std::vector<uint32_t>& links, uint32_t sectorCount,
                                    size_t needed, std::string_view what) const;
    void readFat(uint32_t fatSectors, uint32_t difatStart);
    void readDirectory();
    void collectRootChildren();
    const StreamBytes& miniStream() const;

    std::span<const uint8_t> m_bytes;
    std::string m_name;
    uint32_t m_sectorSize = 512;
    uint32_t m_sectorCount = 0;
    uint32_t m_miniCutoff = 4096;
    uint32_t m_firstDirSector = 0;
    uint32_t m_firstMiniFatSector = 0;
    std::vector<uint32_t> m_fat;
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_rootChildren;
    // Loaded on first use: a broken mini stream must not spoil a workbook stored in regular sectors.
    mutable std::vector<uint32_t> m_miniFat;
    mutable std::optional<StreamBytes> m_miniStream;
    bool m_v3 = true;
};

} // namespace xls
