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
#include <thread>
#include <utility>
#include <vector>

namespace engine {

class KeyCollator;

class KeyBuilder {
public:
    // With no threads every key is made on the calling thread as its row is added.
    KeyBuilder(const KeyCollator& collator, bool cleanSymbols, unsigned threads);
    ~KeyBuilder();
    KeyBuilder(const KeyBuilder&) = delete;
    KeyBuilder& operator=(const KeyBuilder&) = delete;

    // Starts filling `list` with `rows` keys. The list must not be touched until finish() has returned true.
    void start(KeyList& list, std::int32_t rows);
    void add(std::int32_t index, std::string artist, std::string album);
    // Waits for every key added so far. While waiting it calls `idle` about every millisecond; when idle
    // returns true the pending work is dropped and finish returns false. Rethrows a worker's failure.
    bool finish(const std::function<bool()>& idle);

    static unsigned defaultThreads();

private:
    struct Batch {
        KeyList* list = nullptr;
        std::int32_t first = 0;
        std::vector<std::pair<std::string, std::string>> rows;
    };

    void flush();
    void make(Batch& batch, std::string& sortKeyScratch, std::u16string& textScratch) const;
    void work();

    const KeyCollator& m_collator;
    const bool m_cleanSymbols;
    KeyList* m_list = nullptr;
    Batch m_batch;
    std::string m_sortKeyScratch;
    std::u16string m_textScratch;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Batch> m_queue;
    size_t m_busy = 0;
    bool m_quit = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_threads;
};

} // namespace engine
