#pragma once

// Contract (API agreed with the rest of the program; the box store implements it):
//
// A Box is one named key-value box kept as an append-only frame log on disk (FORMAT.md).
// Its contents live in memory, except values of 64 KiB and more, which stay in the log and
// are read from it on each get (so a catalogue text is never held twice, nor as UTF-16).
// Every write is applied to memory and appended to the log before the call returns, so a
// read that follows a write sees it. When the disk write fails, the file is cut back to
// what it was but memory keeps the new values: reads go on seeing them, the failure is
// logged (lcBoxStore) and reported as an Error of kind Io, and the next write, or closing
// the box, appends them to the log first. A write refused before any disk work (a key over
// 255 bytes, a value too large for a frame) changes nothing.
// When obsolete frames pile up the log is compacted: the live frames are copied on a
// worker thread while reads and writes go on, and the copy is put in place on the box's
// thread (FORMAT.md).
// While a Box is open its ".lock" file is held with an exclusive lock, so a second
// process fails to open the same box with an Error of kind Locked.
// Boxes are owned by a BoxStore and live until closed or until the store is destroyed.
// Single-threaded: use a Box from one thread only. The exceptions are the disk write of
// startPutBytes(), which may run on another thread, and the compaction copy, which runs
// on a worker of the store; its end is taken up on the box's thread, by that thread's
// event loop or else by the next write or the closing of the box.

#include <memory>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "shared/utils/result.h"

// What the log holds; values kept only in memory after a failed write are not counted.
struct BoxStats
{
    qint64 frames = 0;     // good frames walked when opening, plus those appended since
    qint64 live = 0;       // live keys
    qint64 obsolete = 0;   // frames superseded by a later frame of their key
    qint64 goodLength = 0; // bytes of the file up to the end of the last good frame
    qint64 fileLength = 0; // file length as found when opening
    bool damaged = false;  // the open walk stopped before the end of the file
};

namespace boxio {
class FileHandle;
}

// One value of a box, read later on any thread without the box, so that the thread that
// owns the box need not wait while tens of MB come off the disk. A value kept in memory is
// held as it is; a value in the log is read through a descriptor of its own, which stays
// valid when the box compacts or closes. The frame's checksum is checked on the way: a
// value that the box has meanwhile cleared away reads as empty.
class BoxValueReader
{
public:
    BoxValueReader() = default;
    // The value as UTF-8; empty when absent or unreadable (the reason is logged).
    QByteArray read() const;
    // Its size in UTF-8 bytes, known without reading it.
    qint64 size() const { return m_file ? m_textSize : m_bytes.size(); }

private:
    friend class FileBox;
    QByteArray m_bytes;
    std::shared_ptr<const boxio::FileHandle> m_file;
    QString m_path;
    QByteArray m_head;  // the frame's bytes before the text, as written
    qint64 m_frame = 0; // offset of the value's frame in the log
    qint64 m_textSize = 0;
};

// The disk write of a Box::startPutBytes().
class BoxPendingWrite
{
public:
    virtual ~BoxPendingWrite() = default;
    // Writes the value to the log; on any thread. Only the first call writes.
    virtual void run() = 0;
};

class Box
{
public:
    virtual ~Box() = default;

    virtual QString name() const = 0;
    virtual QString get(const QString &key) const = 0; // empty text when absent
    virtual bool contains(const QString &key) const = 0;
    virtual QStringList keys() const = 0; // live text keys, in the order of their frames
    // The value as UTF-8, without a UTF-16 copy on the way: large values (catalogue
    // texts of tens of MB) are read and written this way. Empty when absent.
    virtual QByteArray getBytes(const QString &key) const = 0;
    // The same value, to be read later on any thread.
    virtual BoxValueReader bytesReader(const QString &key) const = 0;

    virtual VoidResult put(const QString &key, const QString &value) = 0;
    // Sets the value from UTF-8; invalid UTF-8 is stored with U+FFFD in its place, as put()
    // would store it after decoding.
    virtual VoidResult putBytes(const QString &key, const QByteArray &utf8) = 0;
    // putBytes() with the disk write left to the returned write's run(), so that the box's
    // thread need not wait while tens of MB reach the file. Until finishPutBytes() the box
    // reads the key's old value; any other write, and closing the box, first waits for the
    // write (running it there if no thread has started it) and finishes it. Small values
    // are simply put at once. finishPutBytes(), on the box's thread, applies the value (or
    // undoes a failed write without a trace) and gives what putBytes() would have.
    virtual std::shared_ptr<BoxPendingWrite> startPutBytes(const QString &key,
                                                           const QByteArray &utf8) = 0;
    virtual VoidResult finishPutBytes(const std::shared_ptr<BoxPendingWrite> &write) = 0;
    // Instead of finishPutBytes(): drops the write, waiting for it if it is under way, so
    // that the key keeps its old value and the log is as before. Too late once the value
    // is applied (a small value put at once, or another change that finished the write
    // first): gives false, and the key then holds the new value.
    virtual bool abandonPutBytes(const std::shared_ptr<BoxPendingWrite> &write) = 0;
    virtual VoidResult putAll(const QList<QPair<QString, QString>> &pairs) = 0;
    virtual VoidResult remove(const QString &key) = 0;
    virtual VoidResult clear() = 0;

    virtual BoxStats stats() const = 0;

    // Whether a compaction of the log is under way.
    virtual bool compacting() const = 0;
    // Waits for a compaction under way and puts the compacted log in place at once, for
    // tests and tools that need the file compacted before they go on.
    virtual void waitForCompaction() = 0;
};

// The folder of boxes. open() of a name that is already open (letter case ignored)
// returns the same Box.
class BoxStore
{
public:
    explicit BoxStore(QString folder);
    ~BoxStore();

    QString folder() const;
    // Fails with Locked while another process (or another BoxStore) has the box open, with
    // Corrupt when its log holds a frame this program cannot read (the file is then left
    // as it is), with InvalidArgument for an empty name, and with Io otherwise.
    Result<Box *> open(const QString &name);
    // open(), except that a box whose log holds a frame this program cannot read is not
    // refused: the log is renamed aside (kept, never deleted; FORMAT.md names the file),
    // the box opens empty, and where the old log went is logged (lcBoxRecovery) and put
    // in `setAside`. The other failures of open() stay failures.
    Result<Box *> openSettingAside(const QString &name, QString *setAside = nullptr);
    Box *find(const QString &name) const; // nullptr when not open
    void close(const QString &name);

    // The file name stem of a box: lower case, and every character that is not safe in a
    // file name encoded so that no name reaches outside the folder and no two names meet.
    static QString fileStem(const QString &name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
