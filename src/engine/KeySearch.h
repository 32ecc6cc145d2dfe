#pragma once
// The three searches over comparison keys. Each outer item of a search (a Slave row for the wish list and the
// search of Slave rows in the Master, a Master row for the duplicates inside the Master) is asked how many
// copies of its row go into the report. The answers, taken in outer order, are exactly those of comparing
// every pair of keys in list order; an index of collation sort keys gives them without the pairs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class Action : int {
    MakeWishList = 0,        // Slave rows whose key is in no Master row
    FindSlaveDuplicates = 1, // Slave rows whose key is in some Master row
    FindMasterDuplicates = 2 // Master rows whose key is in some other Master row, once per such row
};

// The sort keys of one catalog sheet: row i belongs to sheet row i + 1. Of the key texts themselves the
// searches need only whether one is empty, so they are not kept. Two catalogs of 65,536 rows would
// otherwise hold 262,144 small heap blocks: the sort keys of each run of kChunkRows rows lie back to back in
// one block instead, each followed by the NUL byte that ends every ICU sort key and occurs nowhere else in
// one, so that a key can be compared where it lies without knowing its length.
class KeyList {
public:
    static constexpr std::int32_t kChunkRows = 512;

    std::int32_t size() const { return static_cast<std::int32_t>(m_rows.size()); }
    std::string_view sortKey(std::int32_t row) const
    {
        const std::uint32_t begin = beginOf(row);
        return std::string_view(m_chunks[chunkOf(row)]).substr(begin, m_rows[static_cast<size_t>(row)].end() - begin);
    }
    std::uint32_t hash(std::int32_t row) const { return m_rows[static_cast<size_t>(row)].hash; }
    bool keyEmpty(std::int32_t row) const { return m_rows[static_cast<size_t>(row)].emptyKey(); }

    static std::uint32_t hashOf(std::string_view sortKey);

private:
    friend class KeyBuilder;
    friend class KeySearch;

    static size_t chunkOf(std::int32_t row) { return static_cast<size_t>(row) / kChunkRows; }
    std::uint32_t beginOf(std::int32_t row) const
    {
        const auto i = static_cast<size_t>(row);
        return i % kChunkRows == 0 ? 0 : m_rows[i - 1].end() + 1;
    }
    // The sort key with its closing NUL.
    std::string_view terminatedSortKey(std::int32_t row) const
    {
        const std::uint32_t begin = beginOf(row);
        return std::string_view(m_chunks[chunkOf(row)])
            .substr(begin, m_rows[static_cast<size_t>(row)].end() + 1 - begin);
    }

    struct Row {
        static constexpr std::uint32_t kEmptyKey = 0x80000000u;
        std::uint32_t hash = 0;        // of the sort key
        std::uint32_t endAndEmpty = 0; // where the sort key's NUL is in its chunk; kEmptyKey for an empty key text
        std::uint32_t end() const { return endAndEmpty & ~kEmptyKey; }
        bool emptyKey() const { return (endAndEmpty & kEmptyKey) != 0; }
    };

    std::vector<Row> m_rows;
    std::vector<std::string> m_chunks; // chunk c: the sort keys of rows c * kChunkRows ... in row order
};

class KeySearch {
public:
    // The lists must outlive the search. `slave` is not used by FindMasterDuplicates.
    KeySearch(Action action, const KeyList& master, const KeyList& slave);

    std::int32_t outerCount() const;
    // Copies of the outer item's row that the report receives: 0 or 1 for the Slave searches, the number of
    // other Master rows with an equal key for the duplicates inside the Master (0 for an empty key, which is
    // never compared).
    std::int32_t copiesOf(std::int32_t outer) const;

private:
    // Open addressing over the Master's distinct sort keys; a node-based map spent more time allocating
    // and chasing nodes than the whole search needs. A slot says where its key lies, so that confirming a
    // match costs one read of memory, not two.
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t count = 0;  // Master rows with this sort key; 0: the slot is free
        std::int32_t row = 0;    // a Master row with this sort key
        std::uint32_t begin = 0; // where that row's sort key lies in its chunk
    };

    size_t find(std::uint32_t hash, std::string_view terminatedKey) const;
    bool holds(const Slot& slot, std::string_view terminatedKey) const;
    void prefetchSlot(const KeyList& list, std::int32_t row) const;
    void prefetchKey(const KeyList& list, std::int32_t row) const;
    std::int32_t masterCount(const KeyList& list, std::int32_t row) const;

    Action m_action;
    const KeyList& m_master;
    const KeyList& m_slave;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    std::vector<std::int32_t> m_copies; // the answers, made in one pass when the search is built
};

} // namespace engine
