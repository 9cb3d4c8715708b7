#pragma once

// Contract: the rules of the first two catch-up pages. ReplyController decides which
// channel categories the categories page lists (not locked, at least one archived channel,
// title filter of the first search text) and hands each listed category its archived
// channels; ReplyChannelController filters the channels of one category by the second
// search text. Both redraw at each change of the content state, close their page through
// closeRequested() and clear their own search text on the way out. The content state
// holder and the services outlive the controllers. UI thread only.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "views/reply/row_list_model.h"

class ContentBloc;
class StorageRepository;

// One listed category and its archived channels, in catalogue order.
struct ReplyCategoryRow
{
    CategoryPtr category;
    QList<ChannelPtr> channels;

    bool operator==(const ReplyCategoryRow &) const = default;
};

class ReplyController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Roles: categoryId, title, channels (an opaque list for the channels page), count.
    Q_PROPERTY(QAbstractItemModel *categories READ categoriesModel CONSTANT)

public:
    explicit ReplyController(QObject *parent = nullptr); // services from the root view
    ReplyController(ContentBloc &content, StorageRepository &storage, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QAbstractItemModel *categoriesModel() { return &m_categories; }
    const QList<ReplyCategoryRow> &categories() const { return m_categories.rows(); }

    // Clears the first search text and closes the page.
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void loadingChanged();
    void closeRequested();

private:
    void redraw();

    QPointer<ContentBloc> m_content;
    // Read once, when the page opens.
    QSet<QString> m_lockedCategories;
    // The channel list of the last redraw and its archived channels by category id.
    QList<ChannelPtr> m_lastChannels;
    QHash<QString, QList<ChannelPtr>> m_archived;
    RowListModel<ReplyCategoryRow> m_categories;
    bool m_loading = false;
};

class ReplyChannelController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The archived channels of the category, as its row computed them.
    Q_PROPERTY(QVariant channels READ channelsValue WRITE setChannelsValue NOTIFY channelsChanged)
    // Roles: channel (an opaque record), title.
    Q_PROPERTY(QAbstractItemModel *shown READ shownModel CONSTANT)

public:
    explicit ReplyChannelController(QObject *parent = nullptr); // services from the root view
    explicit ReplyChannelController(ContentBloc &content, QObject *parent = nullptr);

    QVariant channelsValue() const;
    void setChannelsValue(const QVariant &channels);
    void setChannels(QList<ChannelPtr> channels);
    QAbstractItemModel *shownModel() { return &m_shown; }
    const QList<ChannelPtr> &shown() const { return m_shown.rows(); }

    // Clears the second search text and closes the page.
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void channelsChanged();
    void closeRequested();

private:
    void redraw();

    QPointer<ContentBloc> m_content;
    QList<ChannelPtr> m_channels;
    RowListModel<ChannelPtr> m_shown;
};
