#pragma once

// Contract: StorageRepository keeps everything the program remembers between runs in two
// boxes of the box store (box_store/box.h): the core box of the device, opened once at
// start-up and kept open, and the data box of the active playlist, opened (and made
// current) by each activation; earlier data boxes stay open. All keys and values are
// text; a key never written or cleared reads as the empty text. Writes reach memory at
// once and the log file before the call returns, so a read that follows a write sees the
// new value, even when the disk write failed: that failure is not reported to the caller;
// the box logs it and writes the value with its next write.
// A data box whose log cannot be read is set aside (renamed, kept) and the playlist starts
// with an empty one; its other failures, such as a box locked by another running copy of
// the program, are returned.
// Before initCoreStorage() succeeds, or before the first initDataStroage(), reads of that
// box give the empty text and writes are dropped. UI thread only.

#include <memory>

#include <QString>
#include <QStringList>

#include "box_store/box.h"
#include "shared/utils/enums.h"
#include "shared/utils/result.h"

class StorageRepository
{
public:
    StorageRepository();
    ~StorageRepository();

    // The folder of every box; must be set before any box is opened.
    void initBoxStore(const QString &folder);
    BoxStore *boxStore() const { return m_store.get(); }

    [[nodiscard]] VoidResult initCoreStorage();
    [[nodiscard]] VoidResult initDataStroage(const QString &playlistId);
    static QString setBoxName(const QString &playlistId);
    // Closes the data box of a playlist, when open; its file stays. When it was the current
    // one, the data-box operations act on no box until the next initDataStroage().
    void closeDataStorage(const QString &playlistId);

    QString getCoreData(const QString &key) const;
    void saveCoreData(const QString &key, const QString &value);
    [[nodiscard]] VoidResult clearCoreData();

    QString getStringData(const QString &key) const;
    void saveStringData(const QString &key, const QString &text);
    // The same data-box values as UTF-8, for large texts that should never exist as a
    // UTF-16 copy (cached catalogues).
    QByteArray getBytesData(const QString &key) const;
    // The same value, to be read on a worker (large cached texts).
    BoxValueReader getBytesReader(const QString &key) const;
    void saveBytesData(const QString &key, const QByteArray &utf8);

    QStringList getLockedCategories(ContentsType kind) const;
    // The data-box key of a kind's watched or favourites list; empty for kinds without one.
    static QString watchedKey(ContentsType kind);
    static QString favoriteKey(ContentsType kind);
    QStringList getWatchedContents(ContentsType kind) const;
    QStringList getFavoriteContents(ContentsType kind) const;

    Box *coreHive() const { return m_coreHive; }
    Box *dataHive() const { return m_dataHive; }

    // A stored comma list: the empty text is the empty list; empty items are kept.
    static QStringList splitList(const QString &text);

private:
    std::unique_ptr<BoxStore> m_store;
    Box *m_coreHive = nullptr;
    Box *m_dataHive = nullptr;
};
