#pragma once
// The loose forms of artist and album titles used in comparison keys when the user asks to ignore
// insignificant characters. Texts are UTF-8; the returned text keeps the letter case of its argument.
#include <string>
#include <string_view>

namespace engine {

// Removes a leading "THE " and then a trailing ",THE", both recognised on the upper-cased text.
std::string StripArticle(std::string_view text);
// Removes a leading "THE " only.
std::string StripLeadingArticle(std::string_view text);
// Removes every character of the insignificant set (space and 31 ASCII punctuation marks).
std::string StripInsignificantChars(std::string_view text);

bool isInsignificantChar(char c);

// The comparison-key parts without temporaries: appends StripInsignificantChars(StripArticle(text)) or,
// for an album, StripInsignificantChars(StripLeadingArticle(text)) to `out`.
void appendLooseArtist(std::string_view text, std::string& out);
void appendLooseAlbum(std::string_view text, std::string& out);

} // namespace engine
