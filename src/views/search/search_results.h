#pragma once

// Contract: the hits of the search page over one list of the catalogue (channels, movies or
// series): every item whose title contains the query, letter case ignored, in the list's
// own order; no hit for the empty query. A keystroke costs about one frame over 150,000
// titles: the titles are indexed once per list (the list compares by identity, so a new
// state that shares the list keeps the index), on a worker when prepare() starts it before
// the first query (which waits for it if need be); a query that grows searches only the
// hits of the one before it when they are few, and a query typed before (a letter
// deleted) takes its hits back from the queries kept on the way. The rows change by one
// reset, and not at all when the hits are the same. Records are shared with the content
// state. UI thread only.

#include <optional>

#include <QAbstractListModel>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include "models/channel/channel_model.h"
#include "models/content/content_model.h"
#include "models/search/title_search.h"

class SearchResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        IconRole,
        RecordRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The list searched; the other kind's list is dropped. Searches again when it changed.
    void setCatalogue(const QList<ChannelPtr> &channels);
    void setCatalogue(const QList<ContentPtr> &contents);
    void setQuery(const QString &query);
    // Items of these categories are never hits (the user hid them).
    void setHiddenCategories(const QStringList &categoryIds);
    // Starts indexing the titles on a worker, so that the first keystroke finds it done.
    void prepare();

    const QString &query() const { return m_query; }
    // The positions of the hits in the catalogue list.
    const QList<qsizetype> &hits() const { return m_hits; }
    ChannelPtr channelAt(int row) const;
    ContentPtr contentAt(int row) const;
    QString titleAt(int row) const;

private:
    template<typename Ptr>
    bool replaceList(QList<Ptr> &mine, const QList<Ptr> &list);
    QList<qsizetype> search(const QString &query);
    bool isHidden(qsizetype position) const;
    const TitleSearch &titleIndex();
    void showHits(QList<qsizetype> hits);

    QList<ChannelPtr> m_channels;
    QList<ContentPtr> m_contents;
    std::optional<TitleSearch> m_index;
    QFuture<TitleSearch> m_indexing; // of the current list, until m_index takes it
    QString m_query;
    QList<qsizetype> m_hits;
    QSet<QString> m_hidden;
    // Queries typed on the way to the current one (lower-cased), each contained in the
    // next, with their hits.
    QList<std::pair<QString, QList<qsizetype>>> m_trail;
};
