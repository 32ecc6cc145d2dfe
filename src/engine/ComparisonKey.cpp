#include "engine/ComparisonKey.h"

#include "engine/Error.h"
#include "engine/TitleNormalization.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>

namespace engine {

std::string makeComparisonKey(std::string_view artist, std::string_view album, bool cleanSymbols)
{
    std::string key;
    key.reserve(artist.size() + album.size());
    appendComparisonKey(artist, album, cleanSymbols, key);
    return key;
}

void appendComparisonKey(std::string_view artist, std::string_view album, bool cleanSymbols, std::string& out)
{
    if (!cleanSymbols) {
        out.append(artist).append(album);
        return;
    }
    appendLooseArtist(artist, out);
    appendLooseAlbum(album, out);
}

KeyCollator::KeyCollator(const std::string& locale)
{
    icu::Locale icuLocale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    // ICU maps the C and POSIX locales (what a process gets under LC_ALL=C) to en_US_POSIX, whose
    // collation orders by code point with upper and lower case as different letters: letter case would
    // count. Such a user has stated no language, so the language-neutral root order serves them.
    if (std::string_view(icuLocale.getVariant()) == "POSIX")
        icuLocale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    m_collator.reset(icu::Collator::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !m_collator)
        throw Error("Не удалось подготовить сравнение строк для языка \"" + std::string(icuLocale.getName()) +
                    "\": " + u_errorName(status));
    // Secondary strength ignores case and keeps accents. Punctuation and spaces stay significant (the
    // default "non-ignorable" alternate handling): ignoring them is the separate normalisation option.
    // Normalisation makes precomposed and decomposed spellings of one letter equal, as they look.
    m_collator->setStrength(icu::Collator::SECONDARY);
    m_collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
    m_collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    if (U_FAILURE(status))
        throw Error(std::string("Не удалось настроить сравнение строк: ") + u_errorName(status));
    m_localeName = icuLocale.getName();
}

KeyCollator::~KeyCollator() = default;

bool KeyCollator::equal(std::string_view a, std::string_view b) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        m_collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    return U_SUCCESS(status) && r == UCOL_EQUAL;
}

std::string KeyCollator::sortKey(std::string_view key) const
{
    std::string out;
    std::u16string scratch;
    sortKey(key, out, scratch);
    return out;
}

void KeyCollator::sortKey(std::string_view key, std::string& out, std::u16string& scratch) const
{
    out.clear();
    appendSortKey(key, out, scratch);
}

void KeyCollator::appendSortKey(std::string_view key, std::string& out, std::u16string& scratch) const
{
    // UTF-16 needs at most one unit per UTF-8 byte; ill-formed bytes become U+FFFD so every text gets a key.
    scratch.resize(key.size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(scratch.data(), static_cast<int32_t>(scratch.size()), &length, key.data(),
                         static_cast<int32_t>(key.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status))
        length = 0;
    const size_t start = out.size();
    // Room for a typical key at secondary strength, so that ICU is seldom asked twice.
    out.resize(start + 64 + 4 * static_cast<size_t>(length));
    for (;;) {
        const auto room = static_cast<int32_t>(std::min<size_t>(out.size() - start, INT32_MAX));
        const int32_t needed =
            m_collator->getSortKey(scratch.data(), length, reinterpret_cast<uint8_t*>(out.data() + start), room);
        if (needed <= room) {
            // The key ends with a NUL byte that every key has; dropping it keeps keys printable in tests.
            out.resize(start + (needed > 0 ? static_cast<size_t>(needed - 1) : 0));
            return;
        }
        out.resize(start + static_cast<size_t>(needed));
    }
}

} // namespace engine
