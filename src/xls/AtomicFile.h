#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace xls {

// Replaces the file at `path` with `data` in one step: the bytes go to a new file in the same folder, are
// flushed to disk, and the new file is renamed over the old one; the folder is flushed too. On any failure
// the new file is removed, an existing file at `path` is left as it was, and xls::Error(Kind::Write) is
// thrown with a Russian message that names the file and the reason. The new file gets the usual mode
// (0666 less the umask); nothing else of an old file is carried over.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> data);

// "Не удалось сохранить файл «path»: " — the start of every message about saving `path`.
std::string saveFailurePrefix(const std::string& path);

} // namespace xls
