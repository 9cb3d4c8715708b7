/*
 * Wraps the POSIX calls the box store needs: open, lock, read, write, copy, truncate, sync,
 * rename, remove and stat. Each failure becomes an Error of kind Io, or Locked for a held lock,
 * whose message names the operation, the path and strerror's text. FileHandle owns one descriptor
 * and closes it on reset or destruction. Reads and writes are positional (pread, pwrite, pwritev,
 * copy_file_range), so no shared file offset is used, and each retries on EINTR. Two atomic
 * counters let tests make the next writes and copies fail with ENOSPC after a chosen number of
 * successes.
 */
#include "box_store/box_io.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QFile>

#include "shared/utils/fault_in.h"

using namespace Qt::StringLiterals;

namespace boxio {
namespace {

// Only tests set these; the store itself is single-threaded per box.
std::atomic<int> g_writesToSkip{0};
std::atomic<int> g_writesToFail{0};

// Spends one call against the armed counters: skips are used up before failures. E.g. after
// failNextWritesForTesting(1, 2), the first two calls return false (skip 2→1→0), the third returns
// true and drops the fail count to 0, and later calls return false again.
bool takeInjectedFailure()
{
    if (g_writesToFail.load() == 0)
        return false;
    if (g_writesToSkip.load() > 0) {
        --g_writesToSkip;
        return false;
    }
    --g_writesToFail;
    return true;
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// The default argument reads errno at the call, so the Error must be built before anything else
// can change errno. Passing err lets a caller report EIO or ENOSPC instead.
Error systemError(const QString &what, const QString &path, int err = errno)
{
    return Error{Error::Kind::Io,
                 u"%1 %2: %3"_s.arg(what, path, QString::fromLocal8Bit(std::strerror(err)))};
}

// pwrite() until everything is written or an error stops it.
bool writeFully(int fd, qint64 offset, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, std::size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would loop forever, so it is reported as EIO to give the caller's
        // systemError a meaningful errno.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        offset += n;
        size -= n;
    }
    return true;
}

} // namespace

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        // The descriptor held now is closed before the other's is taken; the self-check keeps a
        // self-move from closing its own descriptor.
        reset();
        m_fd = other.release();
    }
    return *this;
}

// The handle is left at -1, so its destructor no longer closes the descriptor; the caller now owns
// it.
int FileHandle::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void FileHandle::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<FileHandle> openFile(const QString &path, int flags)
{
    // O_CLOEXEC is always added to the caller's flags. Mode 0644 only matters when O_CREAT
    // actually creates the file.
    const int fd = ::open(nativePath(path).constData(), flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemError(u"cannot open"_s, path);
    return FileHandle(fd);
}

Result<FileHandle> lockFile(const QString &path)
{
    auto file = openFile(path, O_WRONLY | O_CREAT);
    if (!file)
        return file.error();
    // The flock belongs to this open file, so it lasts until the returned handle's descriptor is
    // closed. EWOULDBLOCK means some other open file holds it and becomes Locked; any other errno
    // becomes Io.
    while (::flock(file->fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return Error{Error::Kind::Locked,
                         u"box is open elsewhere (lock held on %1)"_s.arg(path)};
        return systemError(u"cannot lock"_s, path);
    }
    return file;
}

Result<QByteArray> readAll(const FileHandle &file, const QString &path)
{
    struct stat info = {};
    if (::fstat(file.fd(), &info) != 0)
        return systemError(u"cannot read"_s, path);
    // The buffer is sized from fstat at this moment, and the loop reads up to that size only.
    // Bytes appended meanwhile are not read. If the file shrank, the loop stops at end of file and
    // the buffer is truncated to what was read.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pread(file.fd(), bytes.data() + done, std::size_t(bytes.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemError(u"cannot read"_s, path);
        if (n == 0)
            break; // shrank meanwhile: what was read is all there is
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Reads as large as a catalogue's text.
constexpr qint64 kFaultInBytes = 1024 * 1024;

Result<QByteArray> readAt(const FileHandle &file, qint64 offset, qint64 size, qint64 slack,
                          const QString &path)
{
    QByteArray bytes;
    // Capacity covers size plus slack, but only size bytes are in use, so a caller can append up
    // to slack bytes without a reallocation.
    bytes.reserve(size + slack);
    bytes.resize(size);
    if (size >= kFaultInBytes)
        faultIn(bytes.data(), size_t(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(file.fd(), bytes.data() + done, std::size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike readAll, reaching end of file before size bytes is an error, reported as EIO.
        if (n <= 0)
            return systemError(u"cannot read"_s, path, n == 0 ? EIO : errno);
        done += n;
    }
    return bytes;
}

VoidResult writeAt(const FileHandle &file, qint64 offset, std::span<const QByteArrayView> pieces,
                   const QString &path)
{
    qint64 total = 0;
    for (const QByteArrayView piece : pieces)
        total += piece.size();
    // An injected failure writes the first half of the bytes, as a full disk would.
    const bool fail = takeInjectedFailure();
    // With an injected failure only half the total is written. E.g. pieces of 10 and 6 bytes give
    // left = 8, the first 8 bytes of the first piece, followed by ENOSPC.
    qint64 left = fail ? total / 2 : total;
    constexpr std::size_t kMaxPieces = 16;
    iovec vec[kMaxPieces];
    std::size_t first = 0; // piece not yet fully written
    qint64 skip = 0;       // bytes of it already written
    while (left > 0) {
        std::size_t count = 0;
        qint64 batch = 0;
        // A batch takes at most 16 iovecs, starting `skip` bytes into piece `first`, and is capped
        // so it never passes `left`. Empty pieces are skipped, and further pieces wait for the
        // next loop.
        for (std::size_t i = first; i < pieces.size() && count < kMaxPieces && batch < left; ++i) {
            const qint64 from = i == first ? skip : 0;
            const qint64 size = std::min(pieces[i].size() - from, left - batch);
            if (size == 0)
                continue;
            // iovec's base pointer is non-const; pwritev only reads through it.
            vec[count++] = iovec{const_cast<char *>(pieces[i].data()) + from, std::size_t(size)};
            batch += size;
        }
        const ssize_t n = ::pwritev(file.fd(), vec, int(count), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemError(u"cannot write"_s, path, n == 0 ? EIO : errno);
        offset += n;
        left -= n;
        // Moves first/skip forward by the n bytes written. E.g. pieces 5, 3, 7 with n = 6: piece 0
        // is done (moved 1, first = 1), then skip = 1, so the next batch starts one byte into
        // piece 1.
        for (qint64 moved = n; moved > 0 && first < pieces.size();) {
            const qint64 rest = pieces[first].size() - skip;
            if (moved < rest) {
                skip += moved;
                moved = 0;
            } else {
                moved -= rest;
                ++first;
                skip = 0;
            }
        }
    }
    if (fail)
        return systemError(u"cannot write"_s, path, ENOSPC);
    return success();
}

VoidResult writeAt(const FileHandle &file, qint64 offset, QByteArrayView data, const QString &path)
{
    if (takeInjectedFailure()) {
        // The injected failure writes the first half and ignores whether that succeeded, then
        // reports ENOSPC.
        writeFully(file.fd(), offset, data.data(), data.size() / 2);
        return systemError(u"cannot write"_s, path, ENOSPC);
    }
    if (!writeFully(file.fd(), offset, data.data(), data.size()))
        return systemError(u"cannot write"_s, path);
    return success();
}

VoidResult copyRange(const FileHandle &from, qint64 fromOffset, const FileHandle &to,
                     qint64 toOffset, qint64 size, const QString &path)
{
    if (takeInjectedFailure())
        return systemError(u"cannot write"_s, path, ENOSPC);
    // The kernel copies (or shares) the bytes; no trip through user space.
    while (size > 0) {
        // copy_file_range gets copies of the offsets and they are advanced by hand. Any error
        // other than EINTR, or a zero return, ends this loop, and whatever size remains goes to
        // the read-and-write fallback below.
        loff_t in = fromOffset;
        loff_t out = toOffset;
        const ssize_t n = ::copy_file_range(from.fd(), &in, to.fd(), &out, std::size_t(size), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        fromOffset += n;
        toOffset += n;
        size -= n;
    }
    // Fallback for file systems without copy_file_range.
    QByteArray buffer;
    while (size > 0) {
        // Each pass moves at most 1 MiB (1 << 20), so the buffer never grows past that.
        buffer.resize(qMin<qint64>(size, 1 << 20));
        const ssize_t n =
            ::pread(from.fd(), buffer.data(), std::size_t(buffer.size()), off_t(fromOffset));
        if (n < 0 && errno == EINTR)
            continue;
        // The source ending before size bytes are copied is reported as EIO.
        if (n <= 0)
            return systemError(u"cannot read"_s, path, n == 0 ? EIO : errno);
        if (!writeFully(to.fd(), toOffset, buffer.constData(), n))
            return systemError(u"cannot write"_s, path);
        fromOffset += n;
        toOffset += n;
        size -= n;
    }
    return success();
}

VoidResult truncate(const FileHandle &file, qint64 length, const QString &path)
{
    while (::ftruncate(file.fd(), off_t(length)) != 0) {
        if (errno != EINTR)
            return systemError(u"cannot truncate"_s, path);
    }
    return success();
}

VoidResult sync(const FileHandle &file, const QString &path)
{
    if (::fsync(file.fd()) != 0)
        return systemError(u"cannot flush"_s, path);
    return success();
}

VoidResult syncFolder(const QString &folder)
{
    // O_DIRECTORY makes opening a non-directory fail. fsync on the directory is what puts renames
    // and removals in it on disk.
    auto dir = openFile(folder, O_RDONLY | O_DIRECTORY);
    if (!dir)
        return dir.error();
    return sync(*dir, folder);
}

VoidResult rename(const QString &from, const QString &to)
{
    if (::rename(nativePath(from).constData(), nativePath(to).constData()) != 0)
        return systemError(u"cannot rename %1 to"_s.arg(from), to);
    return success();
}

VoidResult removeFile(const QString &path)
{
    // ENOENT counts as success, so removing an absent file is not an error.
    if (::unlink(nativePath(path).constData()) != 0 && errno != ENOENT)
        return systemError(u"cannot remove"_s, path);
    return success();
}

bool exists(const QString &path)
{
    struct stat info = {};
    // Any stat failure, not only a missing file, reads as false.
    return ::stat(nativePath(path).constData(), &info) == 0;
}

void failNextWritesForTesting(int count, int skip)
{
    // A count of 0 disarms the hook, because takeInjectedFailure checks the fail count before the
    // skip count.
    g_writesToFail.store(count);
    g_writesToSkip.store(skip);
}

} // namespace boxio
