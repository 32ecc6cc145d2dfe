/*
 * Replaces a file in one step: the data goes to a temporary file in the target's folder, and
 * commit flushes it and renames it over the target, so a failure before the rename leaves the old
 * content untouched. Sharing the folder matters because rename cannot cross file systems. The
 * order is construct, write or writeAt, then commit once; without a commit the destructor deletes
 * the temporary file. m_fd and m_tempName record what is still to be cleaned up, and failures
 * surface as Error of kind Write.
 */
#include "AtomicFile.h"

#include "Error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xls {

namespace {

// "book.xls" gives ".", "/book.xls" gives "/" and "/data/book.xls" gives "/data".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string reasonFor(int err, const std::string& folder)
{
    switch (err) {
    case ENOENT:
        return "папка «" + folder + "» не существует";
    case ENOTDIR:
        return "путь «" + folder + "» ведёт не в папку";
    case EACCES:
    case EPERM:
        return "нет прав на запись в папку «" + folder + "»";
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return "на диске недостаточно места";
    case EFBIG:
        return "файл больше, чем допускает файловая система";
    case EROFS:
        return "папка «" + folder + "» находится на диске, доступном только для чтения";
    case EISDIR:
        return "по этому пути находится папка";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    default:
        return std::string("ошибка системы: ") + std::strerror(err);
    }
}

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw Error(Error::Kind::Write, saveFailurePrefix(path) + reason + ".");
}

std::string temporaryName(const std::string& folder)
{
    // Unique across threads and processes; O_EXCL settles any remaining clash.
    static std::atomic<uint32_t> counter{0};
    // One generator per thread, since a shared engine would be a data race.
    thread_local std::minstd_rand random{std::random_device{}()};
    return (folder == "/" ? std::string() : folder) + "/.murrelix-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(random()) + ".tmp";
}

} // namespace

std::string saveFailurePrefix(const std::string& path)
{
    return "Не удалось сохранить файл «" + path + "»: ";
}

AtomicFile::AtomicFile(const std::string& path) : m_path(path)
{
    // Has to come first: back() on an empty string is undefined.
    if (path.empty())
        fail(path, "не указано имя файла");
    if (path.back() == '/')
        fail(path, reasonFor(EISDIR, path));
    struct stat st;
    // A failing stat is no error here, as the target need not exist yet.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(path, reasonFor(EISDIR, path));
    m_folder = folderOf(path);
    if (::stat(m_folder.c_str(), &st) != 0)
        fail(path, reasonFor(errno, m_folder));
    if (!S_ISDIR(st.st_mode))
        fail(path, reasonFor(ENOTDIR, m_folder));

    // Only a name clash is worth another try with a fresh name; any other error ends the loop at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(m_folder);
        // 0666 so that the umask, not this code, decides the mode, as for any new file.
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            // Nothing after the successful open may throw: the destructor does not run for a
            // half-built object, and the file would stay behind.
            m_tempName = std::move(name);
            return;
        }
        if (errno != EEXIST)
            failWith(errno);
    }
    failWith(EEXIST);
}

// After a successful commit both members are cleared and nothing happens here.
AtomicFile::~AtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempName.empty())
        ::unlink(m_tempName.c_str());
}

void AtomicFile::failWith(int err) const
{
    fail(m_path, reasonFor(err, m_folder));
}

// The system may accept fewer bytes than asked. If 4096 of 10000 are taken, the next round starts
// at byte 4096 with 5904 left. A call interrupted by a signal is simply repeated.
void AtomicFile::write(std::span<const uint8_t> data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith(errno);
        }
        done += static_cast<size_t>(n);
    }
}

// pwrite leaves the file position alone, so patching earlier bytes does not disturb where the next
// write() continues.
void AtomicFile::writeAt(uint64_t offset, std::span<const uint8_t> data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(m_fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failWith(errno);
        }
        done += static_cast<size_t>(n);
    }
}

// The data is flushed before the rename; otherwise a crash could leave the target's name on
// incomplete content.
void AtomicFile::commit()
{
    if (::fsync(m_fd) != 0)
        failWith(errno);
    // The member is cleared before closing so that the destructor cannot close the same number
    // again after a failure, when another thread may already have reused it.
    const int fd = m_fd;
    m_fd = -1;
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0)
        failWith(errno);
    if (::rename(m_tempName.c_str(), m_path.c_str()) != 0)
        failWith(errno);
    // Cleared only after the rename succeeded; until then the destructor still has to remove the
    // temporary file.
    m_tempName.clear();

    // Make the rename itself durable. The new file is in place by now, so a failure here is not reported
    // as a failed save.
    const int dirFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// If write or commit throws, the local object's destructor removes the temporary file.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> data)
{
    AtomicFile file(path);
    file.write(data);
    file.commit();
}

} // namespace xls
