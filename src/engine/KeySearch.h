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

// The keys of one catalog sheet: element i belongs to sheet row i + 1.
struct KeyList {
    std::vector<std::string> keys;
    std::vector<std::string> sortKeys;
    std::vector<std::uint64_t> hashes; // of the sort keys

    static std::uint64_t hashOf(std::string_view sortKey);

    std::int32_t size() const { return static_cast<std::int32_t>(keys.size()); }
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
    // and chasing nodes than the whole search needs.
    struct Slot {
        std::uint64_t hash = 0;
        std::int32_t first = -1; // a Master row with this sort key; -1: the slot is free
        std::int32_t count = 0;  // Master rows with this sort key
    };

    Slot& slotFor(std::uint64_t hash, std::string_view sortKey);
    std::int32_t masterCount(const KeyList& list, size_t row) const;

    Action m_action;
    const KeyList& m_master;
    const KeyList& m_slave;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

} // namespace engine
