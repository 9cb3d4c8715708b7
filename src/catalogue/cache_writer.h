#pragma once

// Contract: CacheWriter writes catalogue answers into a playlist's box, where the next start
// reads them instead of asking the server. The disk write of an answer runs on a worker:
// tens of MB take the kernel tens of ms to take in, which the UI thread would otherwise
// spend waiting. The box takes one large answer at a time, so large answers are queued one
// behind another, and the records built from an answer never wait for its write: a write
// ends after the records are handed on, and written() waits for it. UI thread only; the
// writer must outlive the writes it has started (it lives as long as its loader).

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class Box;
class BoxPendingWrite;
class BoxStore;

class CacheWriter
{
public:
    // Below this an answer is written after its records are built, as one short step.
    static constexpr qsizetype kLargeBytes = 1024 * 1024;

    // An answer on its way to the cache, begun before its records are built.
    class Entry
    {
    public:
        Entry() = default;

    private:
        friend class CacheWriter;
        BoxStore *store = nullptr;
        Box *box = nullptr;
        QString key;
        bool large = false;
        // The disk write, when it started at once alongside the build.
        std::shared_ptr<BoxPendingWrite> write;
        QFuture<void> running;
        std::shared_ptr<QPromise<void>> done;
    };

    // `ended` runs after each large write has ended (kept or not).
    explicit CacheWriter(std::function<void()> ended = {});

    // Begins caching `body` under `key` in `box` of `store`: a large answer's disk write
    // starts at once when no other is under way. `box` may be null (nothing is cached).
    Entry begin(BoxStore *store, Box *box, const QString &key, const QByteArray &body);
    // Once the records tell whether the answer is worth keeping. A large answer ends later
    // (written() waits for it, and the next one queues behind it); a small one is in the box
    // when this ends. `body` is the answer begun with, handed over so that it is freed as
    // soon as its write is done.
    QCoro::Task<> end(Entry entry, bool keep, QByteArray body);

    // Stores `utf8` under `key` now, the disk write on a worker; ends when it is in.
    static QCoro::Task<> store(Box *box, QString key, QByteArray utf8);
    // Stores a text as one JSON string (the M3U playlist's text), encoded on a worker.
    static QCoro::Task<> storeAsJsonString(Box *box, QString key, QByteArray text);

    // Whether a write of `key` has not ended yet.
    bool writing(const QString &key) const { return m_keys.contains(key); }
    // Ends when every large write begun so far has ended.
    QCoro::Task<> written();

private:
    bool pending() const;
    // Makes a write of `key` the last one, which written() waits for.
    std::shared_ptr<QPromise<void>> enqueue(const QString &key);
    QCoro::Task<> endStarted(Entry entry, bool keep);
    QCoro::Task<> endQueued(QFuture<void> before, BoxStore *store, QString boxName, QString key,
                            QByteArray body, std::shared_ptr<QPromise<void>> done);
    void ended(const QString &key);

    std::function<void()> m_ended;
    QFuture<void> m_last; // the last large write
    QStringList m_keys;   // the keys of the large writes not ended yet
};
