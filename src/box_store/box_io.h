#pragma once

// The few POSIX file operations the box store needs, each reporting failure as an Error
// that names the file and the system's reason. No state apart from the test hook below;
// callers own their descriptors (FileHandle closes on destruction).
//
// Writes go straight to the file with pwrite() (no user-space buffering that a crash
// could lose); durability points use fsync explicitly.

#include <span>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "shared/utils/result.h"

namespace boxio {

class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {}
    FileHandle(FileHandle &&other) noexcept
        : m_fd(other.release())
    {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle() { reset(); }

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int release();
    void reset();

private:
    int m_fd = -1;
};

// Opens with O_CLOEXEC so that programs the player starts never inherit a box or its lock.
Result<FileHandle> openFile(const QString &path, int flags);

// Takes the exclusive lock of a box's ".lock" file without waiting; Locked when another
// open file (in this process or another) holds it.
Result<FileHandle> lockFile(const QString &path);

Result<QByteArray> readAll(const FileHandle &file, const QString &path);
// `size` bytes from `offset`, in a buffer with `slack` spare bytes of capacity after them;
// Io when the file ends before.
Result<QByteArray> readAt(const FileHandle &file, qint64 offset, qint64 size, qint64 slack,
                          const QString &path);
VoidResult writeAt(const FileHandle &file, qint64 offset, QByteArrayView data, const QString &path);
// Writes the pieces one after the other with pwritev(), so that a large value needs no copy
// into one buffer first.
VoidResult writeAt(const FileHandle &file, qint64 offset, std::span<const QByteArrayView> pieces,
                   const QString &path);
VoidResult copyRange(const FileHandle &from, qint64 fromOffset, const FileHandle &to,
                     qint64 toOffset, qint64 size, const QString &path);
VoidResult truncate(const FileHandle &file, qint64 length, const QString &path);
VoidResult sync(const FileHandle &file, const QString &path);
VoidResult syncFolder(const QString &folder);
VoidResult rename(const QString &from, const QString &to);
VoidResult removeFile(const QString &path);
bool exists(const QString &path);

// Test hook: after `skip` more writes succeed, the next `count` writes (appends and
// compaction copies) write half of their bytes and then fail as a full disk would.
// failNextWritesForTesting(0) switches it off.
void failNextWritesForTesting(int count, int skip = 0);

} // namespace boxio
