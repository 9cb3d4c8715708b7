#include "box_store/file_box.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThreadPool>
#include <QtConcurrentRun>
#include <QtEndian>

#include "box_store/box_log.h"
#include "box_store/crc32.h"

using namespace Qt::StringLiterals;

namespace {

// Obsolete frames must also exceed this share of the live keys (0.15 = 3/20).
constexpr qint64 kRatioNumerator = 3;
constexpr qint64 kRatioDenominator = 20;

constexpr qsizetype kKeepScratchBytes = 1024 * 1024;

// A compaction worker looks at its stop flag between pieces of this size.
constexpr qint64 kCopyPiece = 8 * 1024 * 1024;
// Rounds of a compaction before the box's thread copies the rest itself, so that steady
// large writes cannot keep a compaction from ever ending.
constexpr int kMaxRounds = 4;

// One worker for all boxes: compactions queue behind each other instead of taking threads
// of the global pool from the catalogue work.
QThreadPool *compactionPool()
{
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return pool;
}

std::mutex g_holdLock;
std::condition_variable g_holdChanged;
bool g_hold = false;

void waitWhileHeld(const std::atomic<bool> &stop)
{
    std::unique_lock guard(g_holdLock);
    g_holdChanged.wait(guard, [&stop] { return !g_hold || stop.load(); });
}

void wakeHeldWorkers()
{
    // Under the lock: a worker between its check and its wait cannot miss it.
    std::lock_guard guard(g_holdLock);
    g_holdChanged.notify_all();
}

} // namespace

// A compaction: the copy file, and what the rounds on the worker have put into it.
struct FileBox::Compaction
{
    // Set before a round starts; during the round only the worker touches them.
    std::shared_ptr<const boxio::FileHandle> log; // the old log, through its own descriptor
    boxio::FileHandle copy;
    QString copyPath;
    QList<std::pair<qint64, qint64>> ranges; // offset and size in the old log, in order
    qint64 copyEnd = 0;                      // where the round writes; after it, its end
    std::atomic<bool> stop = false;
    VoidResult result = success();

    // The box's thread's.
    qint64 snapshotEnd = 0;    // end of the log when the compaction began
    qint64 snapshotFrames = 0; // frames in the log then
    qint64 firstSize = 0;      // bytes of the live frames the first round copies
    // Each of those frames, in log order: its offset in the old log and in the copy.
    QList<std::pair<qint64, qint64>> moved;
    qint64 coveredEnd = 0; // the old log is in the copy up to here once the round is done
    int rounds = 0;
    QFuture<void> future;

    // One round, on the worker.
    void run()
    {
        waitWhileHeld(stop);
        for (const auto &[from, size] : std::as_const(ranges)) {
            for (qint64 done = 0; done < size;) {
                if (stop.load()) {
                    result = Error{Error::Kind::Io, u"stopped"_s};
                    return;
                }
                const qint64 piece = qMin(kCopyPiece, size - done);
                if (auto copied =
                        boxio::copyRange(*log, from + done, copy, copyEnd, piece, copyPath);
                    !copied) {
                    result = copied;
                    return;
                }
                done += piece;
                copyEnd += piece;
            }
        }
        result = boxio::sync(copy, copyPath);
    }
};

void FileBox::holdCompactionsForTesting(bool hold)
{
    {
        std::lock_guard guard(g_holdLock);
        g_hold = hold;
    }
    g_holdChanged.notify_all();
}

FileBox::FileBox(QString folder, QString stem, QString name)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
{
    const QString base = QDir(m_folder).filePath(stem);
    m_logPath = base + u".box"_s;
    m_copyPath = base + u".box-compact"_s;
    m_lockPath = base + u".lock"_s;
}

Result<std::unique_ptr<FileBox>> FileBox::open(const QString &folder, const QString &stem,
                                               const QString &name, QString *setAsidePath)
{
    std::unique_ptr<FileBox> box(new FileBox(folder, stem, name));
    if (!QDir().mkpath(folder))
        return Error{Error::Kind::Io, u"cannot create folder %1"_s.arg(folder)};
    // Lock first: while another process has the box open, none of its files is touched.
    auto lock = boxio::lockFile(box->m_lockPath);
    if (!lock)
        return lock.error();
    box->m_lock = std::move(*lock);
    auto loaded = box->load();
    if (!loaded && setAsidePath && loaded.error().kind == Error::Kind::Corrupt) {
        // Still under the lock: no other process can be reading the file that goes.
        auto aside = box->setAside();
        if (!aside)
            return aside.error();
        qCWarning(lcBoxRecovery,
                  "Box %s could not be read (%s). It was set aside as %s and starts empty.",
                  qPrintable(name), qPrintable(loaded.error().message), qPrintable(*aside));
        *setAsidePath = *aside;
        loaded = box->load();
    }
    if (!loaded)
        return loaded.error();
    return Result<std::unique_ptr<FileBox>>(std::move(box));
}

// The new name carries the time, and a number when that is taken too, so that a log set
// aside never replaces an earlier one.
Result<QString> FileBox::setAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
    QString path = m_logPath + u"-damaged-"_s + stamp;
    for (int n = 2; boxio::exists(path); ++n)
        path = m_logPath + u"-damaged-%1-%2"_s.arg(stamp).arg(n);
    if (auto renamed = boxio::rename(m_logPath, path); !renamed)
        return renamed.error();
    (void)boxio::syncFolder(m_folder);
    return path;
}

VoidResult FileBox::load()
{
    if (boxio::exists(m_logPath)) {
        // A compaction stopped before its rename: the log is still the whole truth.
        if (auto removed = boxio::removeFile(m_copyPath); !removed)
            qCWarning(lcBoxStore, "%s", qPrintable(removed.error().message));
    } else if (boxio::exists(m_copyPath)) {
        qCWarning(lcBoxRecovery, "Restoring compacted file.");
        if (auto renamed = boxio::rename(m_copyPath, m_logPath); !renamed)
            return renamed;
        (void)boxio::syncFolder(m_folder);
    }
    auto log = boxio::openFile(m_logPath, O_RDWR | O_CREAT);
    if (!log)
        return log.error();
    const auto bytes = boxio::readAll(*log, m_logPath);
    if (!bytes)
        return bytes.error();
    const QByteArray &data = *bytes;
    const auto walk = boxformat::walkFrames(
        data, [&](const boxformat::Frame &frame) { m_contents.apply(frame, data); });
    if (walk.error) {
        m_contents.clear();
        return Error{Error::Kind::Corrupt, u"%1: %2"_s.arg(m_logPath, walk.error->message)};
    }
    if (walk.damaged) {
        qCWarning(lcBoxRecovery, "Recovering corrupted box.");
        if (auto cut = boxio::truncate(*log, walk.goodLength, m_logPath); !cut)
            return cut;
    }
    m_contents.settle(kDiskValueBytes);
    m_log = std::move(*log);
    m_end = walk.goodLength;
    m_opened.fileLength = data.size();
    m_opened.damaged = walk.damaged;
    return success();
}

QString FileBox::name() const
{
    return m_name;
}

QString FileBox::get(const QString &key) const
{
    if (const Change *change = unsaved(key)) {
        if (change->removal)
            return {};
        return change->isBytes ? boxformat::decodeText(change->utf8) : change->value;
    }
    const BoxContents::Entry *entry = m_contents.find(key);
    if (entry && entry->onDisk)
        return boxformat::decodeText(readValue(*entry));
    return m_contents.text(key);
}

// A value left in the log. The log is only written by this box, so a failing read means
// a failing disk: it is logged and reads as absent.
QByteArray FileBox::readValue(const BoxContents::Entry &entry) const
{
    auto bytes = boxio::readAt(m_log, entry.offset + entry.textInFrame, entry.rawSize, kReadSlack,
                               m_logPath);
    if (!bytes) {
        qCWarning(lcBoxStore, "%s", qPrintable(bytes.error().message));
        return {};
    }
    return std::move(*bytes);
}

bool FileBox::contains(const QString &key) const
{
    if (const Change *change = unsaved(key))
        return !change->removal;
    return m_contents.contains(key);
}

// Unsaved keys come last, in their order: their frames will follow all that the log holds.
QStringList FileBox::keys() const
{
    QStringList keys = m_contents.textKeysInOrder();
    if (m_unsaved.isEmpty())
        return keys;
    keys.removeIf([this](const QString &key) { return unsaved(key) != nullptr; });
    for (const Change &change : m_unsaved) {
        if (!change.removal)
            keys.append(change.key);
    }
    return keys;
}

const FileBox::Change *FileBox::unsaved(const QString &key) const
{
    for (const Change &change : m_unsaved) {
        if (change.key == key)
            return &change;
    }
    return nullptr;
}

// Keeps at most one change per key, the latest, at the end.
void FileBox::keepUnsaved(QList<Change> changes)
{
    for (Change &change : changes) {
        dropUnsaved(change.key);
        m_unsaved.append(std::move(change));
    }
}

void FileBox::dropUnsaved(const QString &key)
{
    m_unsaved.removeIf([&key](const Change &change) { return change.key == key; });
}

struct FileBox::PendingWrite final : BoxPendingWrite
{
    // Set on the box's thread before the write may start; while it runs, only the writer
    // touches them (it fills in the checksums of `changes`).
    const boxio::FileHandle *log = nullptr;
    QString path;
    qint64 offset = 0;
    QList<Change> changes;
    qint64 total = 0;

    std::mutex lock;
    std::condition_variable written;
    enum class State {
        Waiting,
        Running,
        Written
    } state = State::Waiting;
    VoidResult result = success(); // of the disk write, then of the whole put
    bool finished = false;

    void run() override
    {
        {
            std::lock_guard guard(lock);
            if (state != State::Waiting)
                return;
            state = State::Running;
        }
        QList<QByteArrayView> pieces;
        for (Change &change : changes) {
            boxformat::textFrameChecksum(change.head, change.utf8, change.tail);
            pieces.append(change.head);
            pieces.append(change.utf8);
            pieces.append(change.tail);
        }
        VoidResult done = boxio::writeAt(*log, offset, pieces, path);
        {
            std::lock_guard guard(lock);
            result = std::move(done);
            state = State::Written;
        }
        written.notify_all();
    }

    // Keeps the write from starting, or waits for the one under way to end.
    void cancel()
    {
        std::unique_lock guard(lock);
        if (state == State::Waiting)
            state = State::Written;
        written.wait(guard, [this] { return state == State::Written; });
    }

    void wait()
    {
        run(); // at once, if no thread has started it
        std::unique_lock guard(lock);
        written.wait(guard, [this] { return state == State::Written; });
    }

    void finish(VoidResult outcome)
    {
        std::lock_guard guard(lock);
        state = State::Written;
        result = std::move(outcome);
        finished = true;
    }
};

FileBox::~FileBox()
{
    m_closing = true;
    settle();
    if (!m_unsaved.isEmpty()) {
        if (auto written = append({}, false); !written)
            qCWarning(lcBoxStore, "Box %s closes with changes that never reached its log",
                      qPrintable(m_name));
    }
    // A finished copy is worth putting in place; one under way is given up.
    stepCompaction(true);
    cancelCompaction();
}

void FileBox::settle()
{
    const std::shared_ptr<PendingWrite> pending = std::exchange(m_pending, nullptr);
    if (!pending)
        return;
    pending->wait();
    if (!pending->result) {
        // Nothing was written behind it: cut it off, and the log is as before.
        undoTail();
        pending->finished = true;
        return;
    }
    apply(pending->changes);
    m_end += pending->total;
    pending->finished = true;
    // Newer than what an earlier failed write left in memory.
    for (const Change &change : std::as_const(pending->changes))
        dropUnsaved(change.key);
    stepCompaction();
    startCompaction();
}

std::shared_ptr<BoxPendingWrite> FileBox::startPutBytes(const QString &key, const QByteArray &utf8)
{
    settle();
    stepCompaction(); // the write lands in whichever log is current when it starts
    auto pending = std::make_shared<PendingWrite>();
    if (utf8.size() < kDiskValueBytes || !QByteArrayView(utf8).isValidUtf8()) {
        pending->finish(putBytes(key, utf8));
        return pending;
    }
    if (m_tailDirty) {
        if (auto cut = boxio::truncate(m_log, m_end, m_logPath); !cut) {
            pending->finish(cut);
            return pending;
        }
        m_tailDirty = false;
    }
    Change change{key, false, QString()};
    change.isBytes = true;
    change.utf8 = utf8;
    QList<Change> changes{std::move(change)};
    if (auto encoded = encode(changes, true); !encoded) {
        pending->finish(encoded);
        return pending;
    }
    Q_ASSERT(changes.front().direct);
    pending->log = &m_log;
    pending->path = m_logPath;
    pending->offset = m_end;
    pending->total = changes.front().length;
    pending->changes = std::move(changes);
    m_pending = pending;
    return pending;
}

VoidResult FileBox::finishPutBytes(const std::shared_ptr<BoxPendingWrite> &write)
{
    auto *pending = dynamic_cast<PendingWrite *>(write.get());
    if (!pending)
        return Error{Error::Kind::InvalidArgument, u"not a write of this box"_s};
    if (m_pending.get() == pending)
        settle();
    if (!pending->finished)
        return Error{Error::Kind::InvalidArgument, u"not a write of this box"_s};
    return pending->result;
}

bool FileBox::abandonPutBytes(const std::shared_ptr<BoxPendingWrite> &write)
{
    auto *pending = dynamic_cast<PendingWrite *>(write.get());
    if (!pending)
        return false;
    if (m_pending.get() != pending)
        return pending->finished && !pending->result; // applied, unless it failed
    m_pending = nullptr;
    pending->cancel();
    undoTail();
    pending->finished = true;
    pending->result = Error{Error::Kind::InvalidArgument, u"abandoned"_s};
    return true;
}

void FileBox::undoTail()
{
    m_tailDirty = !boxio::truncate(m_log, m_end, m_logPath).ok();
}

VoidResult FileBox::put(const QString &key, const QString &value)
{
    return append({Change{key, false, value}});
}

QByteArray FileBox::getBytes(const QString &key) const
{
    if (const Change *change = unsaved(key)) {
        if (change->removal)
            return {};
        return change->isBytes ? change->utf8 : change->value.toUtf8();
    }
    const BoxContents::Entry *entry = m_contents.find(key);
    if (entry && entry->onDisk)
        return readValue(*entry);
    return m_contents.bytes(key);
}

BoxValueReader FileBox::bytesReader(const QString &key) const
{
    BoxValueReader reader;
    const BoxContents::Entry *entry = m_contents.find(key);
    if (!entry || !entry->onDisk || unsaved(key)) {
        reader.m_bytes = getBytes(key);
        return reader;
    }
    const int fd = ::fcntl(m_log.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        qCWarning(lcBoxStore, "cannot share %s: %s", qPrintable(m_logPath), std::strerror(errno));
        return reader;
    }
    auto file = std::make_shared<const boxio::FileHandle>(fd);
    auto head = boxio::readAt(*file, entry->offset, entry->textInFrame, 0, m_logPath);
    if (!head) {
        qCWarning(lcBoxStore, "%s", qPrintable(head.error().message));
        return reader;
    }
    reader.m_file = std::move(file);
    reader.m_path = m_logPath;
    reader.m_head = std::move(*head);
    reader.m_frame = entry->offset;
    reader.m_textSize = entry->rawSize;
    return reader;
}

QByteArray BoxValueReader::read() const
{
    if (!m_file)
        return m_bytes;
    const auto fail = [this](const QString &why) {
        qCWarning(lcBoxStore, "%s: value at %lld not read: %s", qPrintable(m_path),
                  qlonglong(m_frame), qPrintable(why));
        return QByteArray();
    };
    const qint64 textAt = m_frame + m_head.size();
    auto head = boxio::readAt(*m_file, m_frame, m_head.size(), 0, m_path);
    auto text =
        head ? boxio::readAt(*m_file, textAt, m_textSize, FileBox::kReadSlack, m_path) : head;
    auto tail = text ? boxio::readAt(*m_file, textAt + m_textSize, 4, 0, m_path) : text;
    if (!tail)
        return fail(tail.error().message);
    // Another frame there now (the box was cleared and written again) fails one of these.
    const quint32 crc =
        boxcrc::crc32Update(boxcrc::crc32(*head), text->constData(), std::size_t(text->size()));
    if (*head != m_head || qFromLittleEndian<quint32>(tail->constData()) != crc)
        return fail(u"the log has changed"_s);
    return std::move(*text);
}

VoidResult FileBox::putBytes(const QString &key, const QByteArray &utf8)
{
    if (!QByteArrayView(utf8).isValidUtf8())
        return put(key, QString::fromUtf8(utf8));
    Change change{key, false, QString()};
    change.isBytes = true;
    change.utf8 = utf8;
    const VoidResult done = append({std::move(change)});
    // The encoding buffer is kept for small writes only: holding a copy of a catalogue
    // for the rest of the run would double its memory.
    if (m_scratch.capacity() > kKeepScratchBytes)
        m_scratch = QByteArray();
    return done;
}

VoidResult FileBox::putAll(const QList<QPair<QString, QString>> &pairs)
{
    QList<Change> changes;
    changes.reserve(pairs.size());
    for (const auto &pair : pairs)
        changes.append(Change{pair.first, false, pair.second});
    return append(std::move(changes));
}

VoidResult FileBox::remove(const QString &key)
{
    settle(); // the key may be on its way
    // Removing what is not there changes nothing, so nothing is written.
    if (!contains(key))
        return success();
    // A value that never reached the log needs no removal frame there.
    if (!m_contents.contains(key)) {
        dropUnsaved(key);
        return success();
    }
    return append({Change{key, true, QString()}});
}

VoidResult FileBox::clear()
{
    settle();
    cancelCompaction(); // a copy of what is about to go
    if (auto cut = boxio::truncate(m_log, 0, m_logPath); !cut)
        return cut;
    m_tailDirty = false;
    m_contents.clear();
    m_unsaved.clear();
    m_end = 0;
    return success();
}

BoxStats FileBox::stats() const
{
    BoxStats stats = m_opened;
    stats.frames = m_contents.frames();
    stats.live = m_contents.live();
    stats.obsolete = m_contents.obsolete();
    stats.goodLength = m_end;
    return stats;
}

// Encodes the frames of `changes` into m_scratch, and turns each change into what will read
// back from the log (lone surrogates are written as U+FFFD).
VoidResult FileBox::encode(QList<Change> &changes, bool deferChecksums)
{
    m_scratch.resize(0);
    qint64 at = 0;
    for (Change &change : changes) {
        const QByteArray key = change.key.toUtf8();
        if (key.size() > boxformat::kMaxTextKeyBytes)
            return Error{Error::Kind::InvalidArgument,
                         u"key of %1 UTF-8 bytes is longer than %2"_s.arg(key.size())
                             .arg(boxformat::kMaxTextKeyBytes)};
        change.start = m_scratch.size();
        bool lossy = false;
        if (change.removal) {
            change.length = boxformat::appendRemovalFrame(m_scratch, key);
        } else if (change.isBytes && change.utf8.size() >= kDiskValueBytes) {
            change.direct = true;
            change.length = boxformat::textFrameEdges(key, change.utf8, change.head, change.tail,
                                                      !deferChecksums);
        } else if (change.isBytes) {
            boxformat::Frame frame;
            frame.textKey = key;
            frame.value = boxformat::ValueKind::Text;
            frame.text = change.utf8;
            change.length = change.utf8.size() > boxformat::kMaxFrameLength - 512
                                ? 0
                                : boxformat::appendFrame(m_scratch, frame);
        } else {
            change.length = boxformat::appendTextFrame(m_scratch, key, change.value, &lossy);
        }
        if (change.length == 0)
            return Error{Error::Kind::InvalidArgument,
                         u"value of key %1 is too large for a frame"_s.arg(change.key)};
        change.at = at;
        at += change.length;
        if (!change.removal) {
            change.textInFrame = boxformat::kTextFrameOverhead - 4 + key.size();
            change.textSize = change.length - boxformat::kTextFrameOverhead - key.size();
        }
        if (!change.key.isValidUtf16())
            change.key = boxformat::decodeText(key);
        if (lossy) {
            const qsizetype textStart =
                change.start + boxformat::kTextFrameOverhead - 4 + key.size();
            change.value = boxformat::decodeText(QByteArrayView(m_scratch).sliced(
                textStart, change.length - boxformat::kTextFrameOverhead - key.size()));
        }
    }
    return success();
}

VoidResult FileBox::append(QList<Change> changes, bool mayCompact)
{
    if (changes.isEmpty() && m_unsaved.isEmpty())
        return success();
    settle();
    stepCompaction();
    const qsizetype fresh = changes.size();
    // What earlier failed writes left in memory goes first, so that the log ends up as
    // memory is.
    if (!m_unsaved.isEmpty())
        changes = m_unsaved + changes;
    if (auto encoded = encode(changes); !encoded)
        return encoded;
    auto keep = [&] { keepUnsaved(changes.sliced(changes.size() - fresh)); };
    if (m_tailDirty) {
        if (auto cut = boxio::truncate(m_log, m_end, m_logPath); !cut) {
            keep();
            qCWarning(lcBoxStore, "Box %s: %s; the values stay in memory until a write succeeds",
                      qPrintable(m_name), qPrintable(cut.error().message));
            return cut;
        }
        m_tailDirty = false;
    }

    const qint64 frames = m_contents.frames();
    const QList<std::optional<BoxContents::Entry>> previous = apply(changes);
    QList<QByteArrayView> pieces;
    qint64 total = 0;
    for (const Change &change : changes) {
        if (change.direct) {
            pieces.append(change.head);
            pieces.append(change.utf8);
            pieces.append(change.tail);
        } else if (!pieces.isEmpty() && pieces.last().data() + pieces.last().size() ==
                                            m_scratch.constData() + change.start) {
            pieces.last() =
                QByteArrayView(pieces.last().data(), pieces.last().size() + change.length);
        } else {
            pieces.append(QByteArrayView(m_scratch).sliced(change.start, change.length));
        }
        total += change.length;
    }
    if (auto written = boxio::writeAt(m_log, m_end, pieces, m_logPath); !written) {
        // Cut the partial frames off, so that no later append lands behind them. The
        // contents go back to what the log holds; the new values live on as unsaved.
        m_tailDirty = !boxio::truncate(m_log, m_end, m_logPath).ok();
        for (qsizetype i = changes.size() - 1; i >= 0; --i)
            m_contents.restore(changes[i].key, previous[i]);
        m_contents.setFrames(frames);
        keep();
        qCWarning(lcBoxStore, "Box %s: %s; the values stay in memory until a write succeeds",
                  qPrintable(m_name), qPrintable(written.error().message));
        return written;
    }
    m_end += total;
    m_unsaved.clear();
    if (mayCompact)
        startCompaction();
    return success();
}

// Applies encoded changes to the contents; returns what each key held before, for undo.
QList<std::optional<BoxContents::Entry>> FileBox::apply(const QList<Change> &changes)
{
    QList<std::optional<BoxContents::Entry>> previous;
    previous.reserve(changes.size());
    for (const Change &change : changes) {
        if (change.removal) {
            previous.append(m_contents.take(change.key));
            continue;
        }
        BoxContents::Entry entry;
        entry.offset = m_end + change.at;
        entry.length = quint32(change.length);
        if (change.textSize >= kDiskValueBytes) {
            entry.onDisk = true;
            entry.textInFrame = change.textInFrame;
            entry.rawSize = change.textSize;
        } else if (change.isBytes) {
            // Kept as UTF-8 until someone asks for a QString.
            entry.pending = true;
            entry.source = change.utf8;
            entry.rawSize = change.utf8.size();
        } else {
            entry.text = change.value;
        }
        previous.append(m_contents.set(change.key, std::move(entry)));
    }
    m_contents.setFrames(m_contents.frames() + changes.size());
    return previous;
}

bool FileBox::needsCompaction() const
{
    const qint64 obsolete = m_contents.obsolete();
    const qint64 live = m_contents.live();
    if (obsolete <= kCompactObsolete)
        return false;
    if (live == 0)
        return true; // nothing left to keep; the ratio would divide by zero
    return obsolete * kRatioDenominator > live * kRatioNumerator;
}

// Starts copying the live frames, in log order and byte for byte, into the copy file on
// the worker. The old log stays as it is below its current end, so the worker can read it
// while this thread appends.
void FileBox::startCompaction()
{
    if (m_compaction || m_closing || !needsCompaction())
        return;
    const auto fail = [this](const QString &why) {
        qCWarning(lcBoxStore, "Compaction of box %s failed: %s", qPrintable(m_name),
                  qPrintable(why));
    };
    auto job = std::make_shared<Compaction>();
    const int fd = ::fcntl(m_log.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(
            u"cannot share %1: %2"_s.arg(m_logPath, QString::fromLocal8Bit(std::strerror(errno))));
    job->log = std::make_shared<const boxio::FileHandle>(fd);
    auto copy = boxio::openFile(m_copyPath, O_RDWR | O_CREAT | O_TRUNC);
    if (!copy)
        return fail(copy.error().message);
    job->copy = std::move(*copy);
    job->copyPath = m_copyPath;
    const QList<BoxContents::Live> live = m_contents.liveInOrder();
    job->moved.reserve(live.size());
    qint64 size = 0;
    for (qsizetype i = 0; i < live.size();) {
        // Frames that lie next to each other in the log are copied in one go.
        const qint64 from = live[i].entry->offset;
        qint64 run = 0;
        for (; i < live.size() && live[i].entry->offset == from + run; ++i) {
            job->moved.append({from + run, size + run});
            run += live[i].entry->length;
        }
        job->ranges.append({from, run});
        size += run;
    }
    job->firstSize = size;
    job->snapshotEnd = m_end;
    job->snapshotFrames = m_contents.frames();
    job->coveredEnd = m_end;
    m_compaction = job;
    startRound(job);
}

void FileBox::startRound(const std::shared_ptr<Compaction> &job)
{
    ++job->rounds;
    job->future = QtConcurrent::run(compactionPool(), [job] { job->run(); });
    // Without an application object there is no event loop to tell this thread; the next
    // write or the closing of the box takes the round up then.
    if (!QCoreApplication::instance())
        return;
    if (!m_compactionWatcher) {
        m_compactionWatcher = std::make_unique<QFutureWatcher<void>>();
        QObject::connect(m_compactionWatcher.get(), &QFutureWatcherBase::finished,
                         m_compactionWatcher.get(), [this] { stepCompaction(); });
    }
    m_compactionWatcher->setFuture(job->future);
}

void FileBox::stepCompaction(bool finishHere)
{
    // A write of startPutBytes() in flight lands in the old log: the swap waits for it.
    if (!m_compaction || m_pending || !m_compaction->future.isFinished())
        return;
    const std::shared_ptr<Compaction> job = m_compaction;
    // Returns at once; its lock makes what the worker wrote visible here.
    job->future.waitForFinished();
    VoidResult done = job->result;
    if (done) {
        const qint64 behind = m_end - job->coveredEnd;
        if (!finishHere && behind > kCatchUpBytes && job->rounds < kMaxRounds) {
            job->ranges = {{job->coveredEnd, behind}};
            job->coveredEnd = m_end;
            startRound(job);
            return;
        }
        done = swapInCopy(*job);
    }
    m_compaction.reset();
    if (!done) {
        qCWarning(lcBoxStore, "Compaction of box %s failed: %s", qPrintable(m_name),
                  qPrintable(done.error().message));
        if (auto removed = boxio::removeFile(m_copyPath); !removed)
            qCWarning(lcBoxStore, "%s", qPrintable(removed.error().message));
    }
}

// Copies what was appended since the last round, makes the copy durable and renames it
// over the log. A crash before the rename leaves the old log (the copy is deleted on the
// next open); after it, the new one, which holds every frame the old one had live.
VoidResult FileBox::swapInCopy(Compaction &job)
{
    const qint64 behind = m_end - job.coveredEnd;
    VoidResult done = success();
    if (behind > 0) {
        done = boxio::copyRange(m_log, job.coveredEnd, job.copy, job.copyEnd, behind, m_copyPath);
        if (done)
            done = boxio::sync(job.copy, m_copyPath);
    }
    if (done)
        done = boxio::rename(m_copyPath, m_logPath);
    if (!done)
        return done;
    if (auto synced = boxio::syncFolder(m_folder); !synced)
        qCWarning(lcBoxStore, "%s", qPrintable(synced.error().message));
    // The frames of the first round lie where it put them; those appended since follow
    // them in the copy as they followed the snapshot in the old log.
    const qint64 shift = job.firstSize - job.snapshotEnd;
    Q_ASSERT(job.copyEnd + behind == m_end + shift);
    auto next = job.moved.cbegin();
    for (const BoxContents::Live &live : m_contents.liveInOrder()) {
        qint64 &offset = live.entry->offset;
        if (offset >= job.snapshotEnd) {
            offset += shift;
            continue;
        }
        // Both lists are in log order; the frames superseded meanwhile are skipped.
        while (next != job.moved.cend() && next->first != offset)
            ++next;
        Q_ASSERT(next != job.moved.cend());
        offset = next->second;
    }
    m_contents.setFrames(job.moved.size() + m_contents.frames() - job.snapshotFrames);
    m_log = std::move(job.copy);
    m_end += shift;
    m_tailDirty = false; // the copy ends where the log's last good frame did
    return success();
}

void FileBox::cancelCompaction()
{
    if (!m_compaction)
        return;
    m_compaction->stop = true;
    wakeHeldWorkers();
    m_compaction->future.waitForFinished();
    m_compaction.reset();
    if (auto removed = boxio::removeFile(m_copyPath); !removed)
        qCWarning(lcBoxStore, "%s", qPrintable(removed.error().message));
}

void FileBox::waitForCompaction()
{
    while (m_compaction) {
        settle();
        if (!m_compaction)
            break;
        m_compaction->future.waitForFinished();
        stepCompaction(true);
    }
}
