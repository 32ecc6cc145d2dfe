#include "engine/KeySearch.h"

#include <cstring>
#include <functional>

namespace engine {

namespace {
// How many rows ahead the passes ask for the memory they will read. The table and the keys are larger
// than the caches and are read at random, so a pass that waits for each read in turn spends most of its
// time waiting.
constexpr std::int32_t kAhead = 16;
} // namespace

std::uint32_t KeyList::hashOf(std::string_view sortKey)
{
    // The table keeps 32 bits of the hash: a slot is still confirmed by comparing the sort keys.
    const std::uint64_t h = std::hash<std::string_view>{}(sortKey);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

KeySearch::KeySearch(Action action, const KeyList& master, const KeyList& slave)
    : m_action(action), m_master(master), m_slave(slave)
{
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(master.size()))
        capacity *= 2;
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    const bool skipEmpty = action == Action::FindMasterDuplicates;
    for (std::int32_t j = 0; j < master.size(); ++j) {
        if (j + kAhead < master.size())
            prefetchSlot(master, j + kAhead);
        // Empty key texts take no part in the duplicates inside the Master, though a text of ignorable
        // characters alone collates equal to them.
        if (skipEmpty && master.keyEmpty(j))
            continue;
        const std::uint32_t hash = master.hash(j);
        Slot& slot = m_slots[find(hash, master.terminatedSortKey(j))];
        if (slot.count == 0) {
            slot.hash = hash;
            slot.row = j;
            slot.begin = master.beginOf(j);
        }
        ++slot.count;
    }

    const KeyList& outer = action == Action::FindMasterDuplicates ? master : slave;
    m_copies.resize(static_cast<size_t>(outer.size()));
    for (std::int32_t i = 0; i < outer.size(); ++i) {
        if (i + 2 * kAhead < outer.size())
            prefetchSlot(outer, i + 2 * kAhead);
        if (i + kAhead < outer.size())
            prefetchKey(outer, i + kAhead);
        std::int32_t copies = 0;
        switch (action) {
        case Action::MakeWishList:
            // An empty Master holds none of the Slave rows, so every Slave row is wished for.
            copies = masterCount(slave, i) == 0 ? 1 : 0;
            break;
        case Action::FindSlaveDuplicates:
            copies = masterCount(slave, i) > 0 ? 1 : 0;
            break;
        case Action::FindMasterDuplicates:
            copies = master.keyEmpty(i) ? 0 : masterCount(master, i) - 1;
            break;
        }
        m_copies[static_cast<size_t>(i)] = copies;
    }
}

bool KeySearch::holds(const Slot& slot, std::string_view terminatedKey) const
{
    // Both keys end with their only NUL byte, so equal bytes up to the probe's NUL mean equal keys.
    const std::string& chunk = m_master.m_chunks[KeyList::chunkOf(slot.row)];
    return chunk.size() - slot.begin >= terminatedKey.size() &&
           std::memcmp(chunk.data() + slot.begin, terminatedKey.data(), terminatedKey.size()) == 0;
}

// The slot of the sort key, or the free slot where it would go.
size_t KeySearch::find(std::uint32_t hash, std::string_view terminatedKey) const
{
    for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& slot = m_slots[i];
        if (slot.count == 0 || (slot.hash == hash && holds(slot, terminatedKey)))
            return i;
    }
}

void KeySearch::prefetchSlot(const KeyList& list, std::int32_t row) const
{
    __builtin_prefetch(&m_slots[list.hash(row) & m_mask]);
}

void KeySearch::prefetchKey(const KeyList& list, std::int32_t row) const
{
    // The slot was asked for earlier and is likely in the cache by now; its key is the next read.
    const Slot& slot = m_slots[list.hash(row) & m_mask];
    if (slot.count != 0)
        __builtin_prefetch(m_master.m_chunks[KeyList::chunkOf(slot.row)].data() + slot.begin);
}

std::int32_t KeySearch::masterCount(const KeyList& list, std::int32_t row) const
{
    return m_slots[find(list.hash(row), list.terminatedSortKey(row))].count;
}

std::int32_t KeySearch::outerCount() const
{
    return static_cast<std::int32_t>(m_copies.size());
}

std::int32_t KeySearch::copiesOf(std::int32_t outer) const
{
    return m_copies[static_cast<size_t>(outer)];
}

} // namespace engine
