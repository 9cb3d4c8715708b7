#pragma once

// The Box of the store: one frame log on disk (FORMAT.md) plus its contents in memory.
//
// Owns the log's descriptor, the held ".lock" file and the contents; created only by
// BoxStore::open() and destroyed by BoxStore. Single-threaded, apart from the compaction
// copy (below) and the disk write of startPutBytes().
//
// Values of kDiskValueBytes and more are not kept in memory: their entry remembers where
// the text lies in the log, and get()/getBytes() read it from there each time (catalogue
// texts of tens of MB would otherwise stay in memory next to what was built from them).
//
// Every write call encodes its frames into one buffer and appends it with one pwritev() at
// the end of the log; a large value from putBytes() is written from the caller's buffer
// between its frame's head and checksum, not copied into the encoding buffer. A failed
// append is cut off the file again and the contents are restored to what the log holds;
// the changes of the call are kept aside as unsaved, where reads find them first, and are
// appended ahead of the next write's own frames (or when the box closes). The call still
// comes back as an Error (Io), and the failure is logged. The encoding buffer is kept
// between calls so that repeated large writes reuse its memory.
//
// After a successful write the log is compacted when obsolete frames pile up. The live
// frames are copied into the copy file on a worker, with a descriptor of their own, while
// this thread goes on reading and appending to the old log, which stays the whole truth
// until the rename. When the copy is done, this thread copies the frames appended since
// (a worker does it again first when they are many), flushes, renames the copy over the
// log and moves every entry's offset. Clearing or closing the box stops a copy under way.
// A failed compaction leaves the old log in place and is only logged: the data is safe.

#include <memory>

#include <QFutureWatcher>

#include "box_store/box.h"
#include "box_store/box_contents.h"
#include "box_store/box_io.h"

class FileBox final : public Box
{
public:
    // Opens (creating, restoring or repairing as needed) the box `name` (lower case) whose
    // files are named by `stem` in `folder`. Given `setAsidePath`, a log that cannot be read
    // is renamed aside instead of failing the open, and the box starts empty.
    static Result<std::unique_ptr<FileBox>> open(const QString &folder, const QString &stem,
                                                 const QString &name,
                                                 QString *setAsidePath = nullptr);

    QString name() const override;
    QString get(const QString &key) const override;
    bool contains(const QString &key) const override;
    QStringList keys() const override;
    QByteArray getBytes(const QString &key) const override;
    BoxValueReader bytesReader(const QString &key) const override;

    ~FileBox() override;

    VoidResult put(const QString &key, const QString &value) override;
    VoidResult putBytes(const QString &key, const QByteArray &utf8) override;
    std::shared_ptr<BoxPendingWrite> startPutBytes(const QString &key,
                                                   const QByteArray &utf8) override;
    VoidResult finishPutBytes(const std::shared_ptr<BoxPendingWrite> &write) override;
    bool abandonPutBytes(const std::shared_ptr<BoxPendingWrite> &write) override;
    VoidResult putAll(const QList<QPair<QString, QString>> &pairs) override;
    VoidResult remove(const QString &key) override;
    VoidResult clear() override;

    BoxStats stats() const override;
    bool compacting() const override { return m_compaction != nullptr; }
    void waitForCompaction() override;

    // Obsolete frames beyond which (and beyond 0.15 of the live keys) the log is rewritten.
    static constexpr qint64 kCompactObsolete = 60;
    // Values of at least this many UTF-8 bytes are left in the log, not kept in memory.
    static constexpr qsizetype kDiskValueBytes = 64 * 1024;
    // Spare capacity after a value read from the log, so that parsers that read a little
    // past the end (SIMD JSON readers) can use the buffer in place.
    static constexpr qsizetype kReadSlack = 64;
    // Frames appended during a compaction are copied by this thread when they are fewer
    // bytes than this; more go to the worker for another round first.
    static constexpr qint64 kCatchUpBytes = 1024 * 1024;

    // Test hook: while held, compaction workers wait before copying anything.
    static void holdCompactionsForTesting(bool hold);

private:
    struct Change
    {
        QString key;
        bool removal = false;
        QString value;
        bool isBytes = false; // the value is `utf8`, kept undecoded
        QByteArray utf8 = {};
        qsizetype start = 0; // of its frame in m_scratch, once encoded
        qint64 length = 0;
        qint64 at = 0; // of its frame in the bytes of this append
        qint64 textInFrame = 0;
        qint64 textSize = 0; // UTF-8 bytes of the value
        // A large value from putBytes is written as head + utf8 + tail, outside m_scratch.
        bool direct = false;
        QByteArray head = {};
        QByteArray tail = {};
    };

    struct PendingWrite;
    struct Compaction;

    FileBox(QString folder, QString stem, QString name);
    // Waits for the write of startPutBytes() in flight, if any, and applies or undoes it.
    void settle();
    // Cuts the log back to m_end after a write that is not to stand.
    void undoTail();
    VoidResult load();
    // Renames the unreadable log aside; returns where it went.
    Result<QString> setAside();
    // With `deferChecksums` a large value's checksum is left to its writer.
    VoidResult encode(QList<Change> &changes, bool deferChecksums = false);
    QList<std::optional<BoxContents::Entry>> apply(const QList<Change> &changes);
    // With `mayCompact` false no compaction is started (the box is closing).
    VoidResult append(QList<Change> changes, bool mayCompact = true);
    // The latest unsaved change of `key`, or nullptr.
    const Change *unsaved(const QString &key) const;
    void keepUnsaved(QList<Change> changes);
    void dropUnsaved(const QString &key);
    bool needsCompaction() const;
    void startCompaction();
    void startRound(const std::shared_ptr<Compaction> &job);
    // Takes up a compaction whose round has ended: another round, the swap, or the failure.
    // With `finishHere`, the rest is copied here instead of in another round.
    void stepCompaction(bool finishHere = false);
    VoidResult swapInCopy(Compaction &job);
    void cancelCompaction();
    QByteArray readValue(const BoxContents::Entry &entry) const;

    QString m_folder;
    QString m_name;
    QString m_logPath;
    QString m_copyPath;
    QString m_lockPath;
    boxio::FileHandle m_lock;
    boxio::FileHandle m_log;
    qint64 m_end = 0;
    BoxContents m_contents;
    BoxStats m_opened;
    QByteArray m_scratch;
    bool m_tailDirty = false; // a failed append could not be cut off yet
    // The write of startPutBytes() in flight: it lands at m_end, and every other change of
    // the log waits for it, so the log never holds a frame after an unfinished one.
    std::shared_ptr<PendingWrite> m_pending;
    // Changes whose append failed, in their order, one per key: what memory holds beyond
    // the log.
    QList<Change> m_unsaved;
    // The compaction under way; its rounds run on a worker, the rest on this thread.
    std::shared_ptr<Compaction> m_compaction;
    std::unique_ptr<QFutureWatcher<void>> m_compactionWatcher;
    bool m_closing = false;
};
