#pragma once
// Makes comparison keys and their sort keys while the catalog rows are still being read. A sort key costs
// about a microsecond, more than reading the row, so worker threads make them in batches behind the
// reading thread and the reading never waits for ICU.
#include "engine/KeySearch.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class KeyCollator;

class KeyBuilder {
public:
    // With no threads every batch of keys is made on the calling thread as it fills.
    KeyBuilder(const KeyCollator& collator, bool cleanSymbols, unsigned threads);
    ~KeyBuilder();
    KeyBuilder(const KeyBuilder&) = delete;
    KeyBuilder& operator=(const KeyBuilder&) = delete;

    // Starts filling `list` with `rows` keys. The list must not be touched until finish() has returned true.
    void start(KeyList& list, std::int32_t rows);
    // The texts of the list's next row, rows 0, 1, 2, ... in turn; they are copied.
    void add(std::string_view artist, std::string_view album);
    // Waits for every key added so far. While waiting it calls `idle` about every millisecond; when idle
    // returns true the pending work is dropped and finish returns false. Rethrows a worker's failure.
    bool finish(const std::function<bool()>& idle);

    static unsigned defaultThreads();

private:
    // The rows of one chunk of a list. Its texts lie back to back in one buffer; emptied batches go back to
    // the reading thread with their buffers, so reading allocates nothing per row.
    struct Batch {
        KeyList* list = nullptr;
        std::int32_t chunk = 0;
        std::string texts;
        std::vector<std::uint32_t> ends; // two per row: where its artist and its album end in texts
        std::int32_t rowCount() const { return static_cast<std::int32_t>(ends.size() / 2); }
    };
    struct Scratch {
        std::string key;
        std::string sortKeys;
        std::u16string text;
    };

    void flush();
    void make(const Batch& batch, Scratch& scratch) const;
    void work();

    const KeyCollator& m_collator;
    const bool m_cleanSymbols;
    KeyList* m_list = nullptr;
    std::int32_t m_next = 0; // the row that add() fills next
    Batch m_batch;
    Scratch m_scratch;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_spare;
    size_t m_busy = 0;
    bool m_quit = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

} // namespace engine
