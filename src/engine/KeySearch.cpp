#include "engine/KeySearch.h"

namespace engine {

KeySearch::KeySearch(Action action, const KeyList& master, const KeyList& slave)
    : m_action(action), m_master(master), m_slave(slave)
{
    m_masterCounts.reserve(master.sortKeys.size());
    const bool skipEmpty = action == Action::FindMasterDuplicates;
    for (size_t j = 0; j < master.sortKeys.size(); ++j) {
        // Empty key texts take no part in the duplicates inside the Master, though a text of ignorable
        // characters alone collates equal to them.
        if (skipEmpty && master.keys[j].empty())
            continue;
        ++m_masterCounts[master.sortKeys[j]];
    }
}

std::int32_t KeySearch::outerCount() const
{
    return m_action == Action::FindMasterDuplicates ? m_master.size() : m_slave.size();
}

std::int32_t KeySearch::masterCount(std::string_view sortKey) const
{
    const auto it = m_masterCounts.find(sortKey);
    return it == m_masterCounts.end() ? 0 : it->second;
}

std::int32_t KeySearch::copiesOf(std::int32_t outer) const
{
    const auto i = static_cast<size_t>(outer);
    switch (m_action) {
    case Action::MakeWishList:
        // An empty Master holds none of the Slave rows, so every Slave row is wished for.
        return masterCount(m_slave.sortKeys[i]) == 0 ? 1 : 0;
    case Action::FindSlaveDuplicates:
        return masterCount(m_slave.sortKeys[i]) > 0 ? 1 : 0;
    case Action::FindMasterDuplicates:
        return m_master.keys[i].empty() ? 0 : masterCount(m_master.sortKeys[i]) - 1;
    }
    return 0;
}

} // namespace engine
