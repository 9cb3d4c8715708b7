#include "catalogue/cache_writer.h"

#include <utility>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "box_store/box.h"
#include "catalogue/xtream_json.h"

CacheWriter::CacheWriter(std::function<void()> ended)
    : m_ended(std::move(ended))
{}

bool CacheWriter::pending() const
{
    return m_last.isValid() && !m_last.isFinished();
}

std::shared_ptr<QPromise<void>> CacheWriter::enqueue(const QString &key)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    m_last = done->future();
    m_keys.append(key);
    return done;
}

void CacheWriter::ended(const QString &key)
{
    m_keys.removeOne(key);
    if (m_ended)
        m_ended();
}

QCoro::Task<> CacheWriter::written()
{
    if (pending())
        co_await QFuture<void>(m_last);
}

CacheWriter::Entry CacheWriter::begin(BoxStore *store, Box *box, const QString &key,
                                      const QByteArray &body)
{
    Entry entry;
    entry.store = store;
    entry.box = box;
    entry.key = key;
    entry.large = box && body.size() >= kLargeBytes;
    // Alongside the build only when the box is free: the write of another list would make
    // this one wait inside its worker, and the records do not need to.
    if (entry.large && !pending()) {
        entry.write = box->startPutBytes(key, body);
        entry.running = QtConcurrent::run([write = entry.write] { write->run(); });
        entry.done = enqueue(key);
    }
    return entry;
}

QCoro::Task<> CacheWriter::end(Entry entry, bool keep, QByteArray body)
{
    if (!entry.box)
        co_return;
    if (entry.write) {
        body = QByteArray(); // the write holds what it needs
        endStarted(std::move(entry), keep);
    } else if (entry.large) {
        if (keep) {
            // Taken before enqueue() makes this write the last one.
            const QFuture<void> before = m_last;
            endQueued(before, entry.store, entry.box->name(), entry.key,
                      std::exchange(body, QByteArray()), enqueue(entry.key));
        }
    } else if (keep) {
        co_await written();
        co_await store(entry.box, entry.key, std::exchange(body, QByteArray()));
    }
}

QCoro::Task<> CacheWriter::endStarted(Entry entry, bool keep)
{
    if (!keep) {
        // Too late only when another change of the box applied it meanwhile.
        if (!entry.box->abandonPutBytes(entry.write))
            (void)entry.box->remove(entry.key);
    } else {
        co_await entry.running;
        if (const VoidResult done = entry.box->finishPutBytes(entry.write); !done)
            qWarning("%s not cached: %s", qPrintable(entry.key), qPrintable(done.error().message));
    }
    entry.write.reset();
    ended(entry.key);
    entry.done->finish();
}

QCoro::Task<> CacheWriter::endQueued(QFuture<void> before, BoxStore *store, QString boxName,
                                     QString key, QByteArray body,
                                     std::shared_ptr<QPromise<void>> done)
{
    co_await before;
    // Found again by its name: the box may have been closed meanwhile.
    if (Box *box = store ? store->find(boxName) : nullptr)
        co_await CacheWriter::store(box, key, std::exchange(body, QByteArray()));
    ended(key);
    done->finish();
}

QCoro::Task<> CacheWriter::store(Box *box, QString key, QByteArray utf8)
{
    const std::shared_ptr<BoxPendingWrite> write = box->startPutBytes(key, utf8);
    utf8 = QByteArray(); // the write holds what it needs
    auto running = QtConcurrent::run([write] { write->run(); });
    co_await running;
    if (const VoidResult done = box->finishPutBytes(write); !done)
        qWarning("%s not cached: %s", qPrintable(key), qPrintable(done.error().message));
}

QCoro::Task<> CacheWriter::storeAsJsonString(Box *box, QString key, QByteArray text)
{
    // Encoding a playlist of a hundred MB takes a while: on a worker, alongside the parse.
    auto encoding = QtConcurrent::run(XtreamJson::encodeString, QByteArrayView(text));
    QByteArray encoded = co_await std::move(encoding);
    text = QByteArray();
    co_await store(box, std::move(key), std::move(encoded));
}
