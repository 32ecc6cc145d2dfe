#include "engine/KeySearch.h"

#include <functional>

namespace engine {

std::uint64_t KeyList::hashOf(std::string_view sortKey)
{
    return std::hash<std::string_view>{}(sortKey);
}

KeySearch::KeySearch(Action action, const KeyList& master, const KeyList& slave)
    : m_action(action), m_master(master), m_slave(slave)
{
    size_t capacity = 16;
    while (capacity < 2 * master.sortKeys.size())
        capacity *= 2;
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    const bool skipEmpty = action == Action::FindMasterDuplicates;
    for (size_t j = 0; j < master.sortKeys.size(); ++j) {
        // Empty key texts take no part in the duplicates inside the Master, though a text of ignorable
        // characters alone collates equal to them.
        if (skipEmpty && master.keys[j].empty())
            continue;
        Slot& slot = slotFor(master.hashes[j], master.sortKeys[j]);
        if (slot.first < 0) {
            slot.hash = master.hashes[j];
            slot.first = static_cast<std::int32_t>(j);
        }
        ++slot.count;
    }
}

KeySearch::Slot& KeySearch::slotFor(std::uint64_t hash, std::string_view sortKey)
{
    for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        Slot& slot = m_slots[i];
        if (slot.first < 0 || (slot.hash == hash && m_master.sortKeys[static_cast<size_t>(slot.first)] == sortKey))
            return slot;
    }
}

std::int32_t KeySearch::masterCount(const KeyList& list, size_t row) const
{
    const std::uint64_t hash = list.hashes[row];
    const std::string& sortKey = list.sortKeys[row];
    for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        const Slot& slot = m_slots[i];
        if (slot.first < 0)
            return 0;
        if (slot.hash == hash && m_master.sortKeys[static_cast<size_t>(slot.first)] == sortKey)
            return slot.count;
    }
}

std::int32_t KeySearch::outerCount() const
{
    return m_action == Action::FindMasterDuplicates ? m_master.size() : m_slave.size();
}

std::int32_t KeySearch::copiesOf(std::int32_t outer) const
{
    const auto i = static_cast<size_t>(outer);
    switch (m_action) {
    case Action::MakeWishList:
        // An empty Master holds none of the Slave rows, so every Slave row is wished for.
        return masterCount(m_slave, i) == 0 ? 1 : 0;
    case Action::FindSlaveDuplicates:
        return masterCount(m_slave, i) > 0 ? 1 : 0;
    case Action::FindMasterDuplicates:
        return m_master.keys[i].empty() ? 0 : masterCount(m_master, i) - 1;
    }
    return 0;
}

} // namespace engine
