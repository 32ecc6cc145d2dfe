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

// The same in steps, for a file written as it is produced. The constructor checks the path and creates the
// new file (throwing as above); write() appends, writeAt() overwrites bytes already written, commit() flushes
// and renames. Destroying it without commit() removes the new file.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::span<const uint8_t> data);
    void writeAt(uint64_t offset, std::span<const uint8_t> data);
    void commit();

private:
    [[noreturn]] void failWith(int err) const;

    std::string m_path;
    std::string m_folder;
    std::string m_tempName;
    int m_fd = -1;
};

// "Не удалось сохранить файл «path»: " — the start of every message about saving `path`.
std::string saveFailurePrefix(const std::string& path);

} // namespace xls
