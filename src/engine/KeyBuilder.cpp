/*
 * Turns catalog rows into sort keys and hashes in a KeyList, one chunk of rows at a time. The
 * reading thread calls start, then add for each row, then finish; a full batch goes through a
 * queue guarded by m_mutex to the workers, or is made on the spot when there are none. Emptied
 * batches return through m_spare for reuse. The list itself is written without a lock, because
 * each batch fills only its own rows and chunk.
 */
#include "engine/KeyBuilder.h"

#include "engine/ComparisonKey.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace engine {

KeyBuilder::KeyBuilder(const KeyCollator& collator, bool cleanSymbols, unsigned threads)
    : m_collator(collator), m_cleanSymbols(cleanSymbols)
{
    m_threads.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        m_threads.emplace_back([this] { work(); });
}

// Queued batches are dropped, but a worker already making one completes it before it sees m_quit,
// so the list must live until the joins are over.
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
    // The count is 0 when it cannot be determined; that case and a single core both give no
    // workers. 8 cores give 7, 16 give 8.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, 8u);
}

void KeyBuilder::start(KeyList& list, std::int32_t rows)
{
    flush();
    const auto n = static_cast<size_t>(std::max(rows, 0));
    // Both vectors get their final size here, since workers later write into their elements while
    // other batches are in progress. 1000 rows need (1000 + 511) / 512 = 2 chunks.
    list.m_rows.assign(n, KeyList::Row());
    list.m_chunks.assign((n + KeyList::kChunkRows - 1) / KeyList::kChunkRows, std::string());
    m_list = &list;
    m_next = 0;
}

void KeyBuilder::add(std::string_view artist, std::string_view album)
{
    if (!m_list || m_next >= m_list->size())
        throw std::logic_error("KeyBuilder::add: more rows than the list was started with");
    if (m_batch.ends.empty()) {
        m_batch.list = m_list;
        m_batch.chunk = m_next / KeyList::kChunkRows;
    }
    m_batch.texts.append(artist);
    m_batch.ends.push_back(static_cast<std::uint32_t>(m_batch.texts.size()));
    m_batch.texts.append(album);
    m_batch.ends.push_back(static_cast<std::uint32_t>(m_batch.texts.size()));
    ++m_next;
    // Batches end at chunk borders because make() places a batch's first row at the start of its
    // chunk. With 1000 rows this flushes after rows 512 and 1000.
    if (m_next % KeyList::kChunkRows == 0 || m_next == m_list->size())
        flush();
}

void KeyBuilder::flush()
{
    if (m_batch.ends.empty())
        return;
    if (m_threads.empty()) {
        make(m_batch, m_scratch);
        m_batch.texts.clear();
        m_batch.ends.clear();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(m_batch));
        if (!m_spare.empty()) {
            m_batch = std::move(m_spare.back());
            m_spare.pop_back();
        } else {
            m_batch = Batch();
        }
    }
    m_wake.notify_one();
}

void KeyBuilder::make(const Batch& batch, Scratch& scratch) const
{
    KeyList& list = *batch.list;
    const auto first = static_cast<size_t>(batch.chunk) * KeyList::kChunkRows;
    const std::string_view texts = batch.texts;
    scratch.sortKeys.clear();
    std::uint32_t from = 0;
    for (std::int32_t r = 0; r < batch.rowCount(); ++r) {
        // For "Abba", "Gold" as the first row, ends holds 4 and 8, and the next artist starts at
        // 8.
        const std::uint32_t artistEnd = batch.ends[2 * static_cast<size_t>(r)];
        const std::uint32_t albumEnd = batch.ends[2 * static_cast<size_t>(r) + 1];
        scratch.key.clear();
        appendComparisonKey(texts.substr(from, artistEnd - from), texts.substr(artistEnd, albumEnd - artistEnd),
                            m_cleanSymbols, scratch.key);
        from = albumEnd;
        const size_t begin = scratch.sortKeys.size();
        m_collator.appendSortKey(scratch.key, scratch.sortKeys, scratch.text);
        const size_t end = scratch.sortKeys.size();
        scratch.sortKeys.push_back('\0');
        // The top bit of endAndEmpty is the empty-key flag, so an offset must stay below it.
        if (end >= KeyList::Row::kEmptyKey)
            throw std::length_error("KeyBuilder: the sort keys of one chunk exceed 2 GB");
        KeyList::Row& row = list.m_rows[first + static_cast<size_t>(r)];
        row.hash = KeyList::hashOf(std::string_view(scratch.sortKeys).substr(begin, end - begin));
        row.endAndEmpty = static_cast<std::uint32_t>(end) | (scratch.key.empty() ? KeyList::Row::kEmptyKey : 0u);
    }
    // A copy of the exact size: the scratch buffer has grown for the longest chunk so far.
    list.m_chunks[static_cast<size_t>(batch.chunk)].assign(scratch.sortKeys);
}

void KeyBuilder::work()
{
    Scratch scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        Batch batch = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted under the same lock as the pop, so finish() cannot see an empty queue and no
        // busy worker while this batch is unmade.
        ++m_busy;
        lock.unlock();
        try {
            make(batch, scratch);
        } catch (...) {
            lock.lock();
            // Only the first failure is kept for finish(); an exception leaving the thread
            // function would end the process.
            if (!m_failure)
                m_failure = std::current_exception();
            lock.unlock();
        }
        batch.texts.clear();
        batch.ends.clear();
        lock.lock();
        m_spare.push_back(std::move(batch));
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
            // The lock is released so that workers can take and return batches while idle runs.
            lock.unlock();
            const bool cancel = idle && idle();
            lock.lock();
            if (cancel) {
                m_queue.clear();
                // Batches already taken still write into the list, so the wait ends only when no
                // worker is using it.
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
