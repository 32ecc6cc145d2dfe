#include "engine/KeyBuilder.h"

#include "engine/ComparisonKey.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {
// Large enough that the queue's lock is rare, small enough that the workers start early.
constexpr size_t kBatchRows = 512;
} // namespace

KeyBuilder::KeyBuilder(const KeyCollator& collator, bool cleanSymbols, unsigned threads)
    : m_collator(collator), m_cleanSymbols(cleanSymbols)
{
    m_threads.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        m_threads.emplace_back([this] { work(); });
}

KeyBuilder::~KeyBuilder()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

unsigned KeyBuilder::defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, 8u);
}

void KeyBuilder::start(KeyList& list, std::int32_t rows)
{
    flush();
    const auto n = static_cast<size_t>(std::max(rows, 0));
    list.keys.assign(n, std::string());
    list.sortKeys.assign(n, std::string());
    list.hashes.assign(n, 0);
    m_list = &list;
}

void KeyBuilder::add(std::int32_t index, std::string artist, std::string album)
{
    if (m_threads.empty()) {
        const auto i = static_cast<size_t>(index);
        m_list->keys[i] = makeComparisonKey(artist, album, m_cleanSymbols);
        m_collator.sortKey(m_list->keys[i], m_sortKeyScratch, m_textScratch);
        m_list->sortKeys[i].assign(m_sortKeyScratch);
        m_list->hashes[i] = KeyList::hashOf(m_sortKeyScratch);
        return;
    }
    if (m_batch.list != m_list || m_batch.rows.size() >= kBatchRows ||
        (!m_batch.rows.empty() && index != m_batch.first + static_cast<std::int32_t>(m_batch.rows.size())))
        flush();
    if (m_batch.rows.empty()) {
        m_batch.list = m_list;
        m_batch.first = index;
    }
    m_batch.rows.emplace_back(std::move(artist), std::move(album));
}

void KeyBuilder::flush()
{
    if (m_batch.rows.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(m_batch));
    }
    m_wake.notify_one();
    m_batch = Batch();
}

void KeyBuilder::make(Batch& batch, std::string& sortKeyScratch, std::u16string& textScratch) const
{
    for (size_t r = 0; r < batch.rows.size(); ++r) {
        const auto i = static_cast<size_t>(batch.first) + r;
        std::string& key = batch.list->keys[i];
        key = makeComparisonKey(batch.rows[r].first, batch.rows[r].second, m_cleanSymbols);
        m_collator.sortKey(key, sortKeyScratch, textScratch);
        batch.list->sortKeys[i].assign(sortKeyScratch);
        batch.list->hashes[i] = KeyList::hashOf(sortKeyScratch);
    }
}

void KeyBuilder::work()
{
    std::string sortKeyScratch;
    std::u16string textScratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_busy;
        lock.unlock();
        try {
            make(batch, sortKeyScratch, textScratch);
        } catch (...) {
            lock.lock();
            if (!m_failure)
                m_failure = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        --m_busy;
        if (m_queue.empty() && m_busy == 0)
            m_done.notify_all();
    }
}

bool KeyBuilder::finish(const std::function<bool()>& idle)
{
    flush();
    if (!m_threads.empty()) {
        std::unique_lock lock(m_mutex);
        while (!m_queue.empty() || m_busy != 0) {
            if (m_done.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_queue.empty() && m_busy == 0; }))
                break;
            lock.unlock();
            const bool cancel = idle && idle();
            lock.lock();
            if (cancel) {
                m_queue.clear();
                m_done.wait(lock, [this] { return m_busy == 0; });
                return false;
            }
        }
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }
    return true;
}

} // namespace engine
