#pragma once
// Comparison keys and their equality. A key is a row's artist text followed directly by its album text.
// Two keys are equal when the user's locale compares them equal with letter case ignored: ICU collation at
// secondary strength (case ignored, accents kept, punctuation and spaces significant). Equal keys have
// equal collation sort keys, which is what lets the searches index keys instead of comparing every pair.
#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace engine {

std::string makeComparisonKey(std::string_view artist, std::string_view album, bool cleanSymbols);
// The same key appended to `out`, for callers that reuse one buffer for many keys.
void appendComparisonKey(std::string_view artist, std::string_view album, bool cleanSymbols, std::string& out);

// Thread-safe for all its members: ICU collators are safe for concurrent const use.
class KeyCollator {
public:
    // An empty locale name means ICU's default locale (from the environment).
    explicit KeyCollator(const std::string& locale = {});
    ~KeyCollator();
    KeyCollator(const KeyCollator&) = delete;
    KeyCollator& operator=(const KeyCollator&) = delete;

    bool equal(std::string_view a, std::string_view b) const;
    std::string sortKey(std::string_view key) const;
    // The same, reusing the caller's buffers: sort keys are made for every row of both catalogs.
    void sortKey(std::string_view key, std::string& out, std::u16string& scratch) const;
    // The sort key appended to `out`, so that many keys can share one buffer.
    void appendSortKey(std::string_view key, std::string& out, std::u16string& scratch) const;
    const std::string& localeName() const { return m_localeName; }

private:
    std::unique_ptr<icu::Collator> m_collator;
    std::string m_localeName;
};

} // namespace engine
