#pragma once

// Contract: the rules of the search page for one kind (channel, movie or series): the hits
// of the query that the content state holds (see SearchResultListModel), the heading, the
// PIN rule of a hit (its own title or its category's title adult), where a channel hit
// opens the live TV page (the category's place among the shown categories, -1 when it is
// hidden, and the channel's place in its category), and leaving (the query emptied, so the
// next search page starts empty). The content state holder and the storage service
// outlive the controller. UI thread only.

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "shared/utils/enums.h"
#include "views/search/search_results.h"

class ContentBloc;
class StorageRepository;

class SearchController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A ContentsType value: channel, movie or series.
    Q_PROPERTY(int contentType READ contentType WRITE setContentType NOTIFY contentTypeChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QAbstractListModel *results READ results CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit SearchController(QObject *parent = nullptr); // services from the root view
    SearchController(ContentBloc &content, StorageRepository &storage, QObject *parent = nullptr);

    // Where a channel hit opens the live TV page: the category's place among the categories
    // that page lists (-1 when hidden or unknown) and the channel's place in its category.
    struct ChannelTarget
    {
        int categoryIndex = -1;
        int channelIndex = -1;
    };

    // "Channel Search", "Movie Search", "Series Search" in the installed language.
    static QString heading(ContentsType kind);

    int contentType() const { return int(m_kind); }
    void setContentType(int kind);
    bool loading() const { return m_loading; }
    QAbstractListModel *results() { return &m_results; }
    const SearchResultListModel &resultList() const { return m_results; }
    int count() const { return m_results.rowCount(); }

    Q_INVOKABLE QString heading() const { return heading(m_kind); }
    // The record of hit `row` (a ChannelPtr or a ContentPtr), empty out of range.
    Q_INVOKABLE QVariant record(int row) const;
    // Whether opening hit `row` asks for the PIN first.
    Q_INVOKABLE bool needsPin(int row) const;
    ChannelTarget channelTarget(int row) const;
    // Selects the channel hit's category and channel, then asks for the live TV page
    // (openChannels) after a short pause. Once until the page is shown again (reopened()).
    Q_INVOKABLE void goToChannel(int row);
    // The page is on top again: a hit may open a page again.
    Q_INVOKABLE void reopened() { m_canOpen = true; }
    // Escape or the back button: empties the query and asks to close (closeRequested).
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void contentTypeChanged();
    void loadingChanged();
    void countChanged();
    void openChannels();
    void closeRequested();

private:
    void refresh();
    QString categoryTitle(const QString &categoryId) const;
    QCoro::Task<> openChannelsLater();

    ContentBloc &m_content;
    StorageRepository &m_storage;
    SearchResultListModel m_results;
    ContentsType m_kind = ContentsType::none;
    bool m_loading = false;
    bool m_canOpen = true;
};
