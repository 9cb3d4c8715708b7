#pragma once

// Contract: the rules of the live TV page: which categories and channels it lists (locked
// categories left out, the default category, the "recent" and "favorites" lists, the
// sort setting, the title search), the channel in the preview and its guide (late answers
// dropped), next and previous, the favourite button, the switch between the preview and
// the full-window player (one shared player, so the stream never restarts), the catch-up
// popup of today's programmes and the page's back rule. The page owns the shared player
// and disposes of it when it goes. The content state holder and the services outlive the
// controller. UI thread only.

#include <functional>

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "models/category/category_model.h"
#include "models/channel/channel_model.h"
#include "models/program/program_model.h"
#include "views/widgets/category_list_model.h"

class ContentBloc;
class ContentRepository;
class MpvPlayer;
class StorageRepository;
class UtilRepository;

// The rows of a list of records, with the fields the page draws.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        LikedRole,
        NumberRole,
        ChannelRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChannelPtr> &channels() const { return m_channels; }
    // Resets the rows when the list changed, otherwise refreshes the marks in place.
    void setChannels(QList<ChannelPtr> channels);

private:
    QList<ChannelPtr> m_channels;
};

class ChannelsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ playerObject CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY listsChanged)
    Q_PROPERTY(QAbstractListModel *categories READ categoryModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *channels READ channelModel CONSTANT)
    Q_PROPERTY(int selectedCategoryIndex READ selectedCategoryIndex NOTIFY listsChanged)
    Q_PROPERTY(int selectedChannelIndex READ selectedChannelIndex NOTIFY listsChanged)
    Q_PROPERTY(QVariant selectedChannel READ selectedChannelValue NOTIFY channelChanged)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY channelChanged)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY channelChanged)
    Q_PROPERTY(bool liked READ liked NOTIFY channelChanged)
    Q_PROPERTY(QVariantMap currentProgram READ currentProgramView NOTIFY currentProgramChanged)
    Q_PROPERTY(int programsRevision READ programsRevision NOTIFY programsChanged)
    Q_PROPERTY(QString clockText READ clockText NOTIFY clockChanged)
    Q_PROPERTY(bool showFullPlayer READ showFullPlayer NOTIFY modeChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY modeChanged)
    Q_PROPERTY(QVariantList catchUpPrograms READ catchUpPrograms NOTIFY catchUpProgramsChanged)
    // The row of the programme on air in the catch-up popup; -1 when none is.
    Q_PROPERTY(int catchUpCurrentRow READ catchUpCurrentRow NOTIFY catchUpProgramsChanged)
    Q_PROPERTY(int initialChannelRow READ initialChannelRow CONSTANT)
    Q_PROPERTY(int initialCategoryRow READ initialCategoryRow CONSTANT)

public:
    explicit ChannelsController(QObject *parent = nullptr); // services from the root view
    // `player` may be null (tests of the rules without playback); the controller then
    // makes none.
    ChannelsController(ContentBloc &content, ContentRepository &contents,
                       StorageRepository &storage, UtilRepository &util, MpvPlayer *player,
                       QObject *parent = nullptr);
    ~ChannelsController() override;

    // The channels of category `categoryId` in the order the sort setting asks for ("a-z",
    // "z-a", anything else the catalogue's), kept to the title search when there is one.
    // "recent" keeps the watched ones, "favorites" the liked ones, both in list order.
    static QList<ChannelPtr> shownChannels(const QList<ChannelPtr> &channels,
                                           const QString &categoryId, const QString &sort,
                                           const QStringList &watchedIds, const QString &search);
    // The day text of a programme's start ("05 Mar, 2024", local time, English months).
    static QString getDayStr(const ProgramModel &program);

    QObject *playerObject() const;
    MpvPlayer *player() const { return m_player; }
    bool loading() const { return m_loading; }
    QAbstractListModel *categoryModel() { return &m_categoryModel; }
    QAbstractListModel *channelModel() { return &m_channelModel; }
    const QList<ChannelPtr> &channels() const { return m_channelModel.channels(); }
    const QList<CategoryPtr> &categories() const { return m_categoryModel.categories(); }
    CategoryPtr selectedCategory() const { return m_selectedCategory; }
    int selectedCategoryIndex() const { return m_selectedCategoryIndex; }
    int selectedChannelIndex() const { return m_selectedChannelIndex; }
    ChannelPtr selectedChannel() const { return m_selectedChannel; }
    QVariant selectedChannelValue() const;
    bool hasChannel() const { return m_selectedChannel && m_selectedChannel->id != u"none"; }
    QString channelTitle() const
    {
        return m_selectedChannel ? m_selectedChannel->title : QString();
    }
    bool liked() const { return m_selectedChannel && m_selectedChannel->liked; }
    ProgramPtr currentProgram() const { return m_currentProgram; }
    QList<ProgramPtr> programs() const { return m_programs; }
    bool programsLoaded() const { return m_programsLoaded; }
    // {times, title, progress}, empty without a programme on air.
    QVariantMap currentProgramView() const;
    int programsRevision() const { return m_programsRevision; }
    QString clockText() const { return m_clockText; }
    bool showFullPlayer() const { return m_showFullPlayer; }
    bool canGoBack() const { return m_canGoBack; }
    QVariantList catchUpPrograms() const { return m_catchUpRows; }
    int catchUpCurrentRow() const;
    int initialChannelRow() const { return m_initialChannelRow; }
    int initialCategoryRow() const { return m_initialCategoryRow; }

    // "Now" in epoch seconds; the system clock unless a test sets one.
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // Once a second: the clock text, the programme on air and its progress.
    void tick();
    // The programme on air at `now` (epoch seconds): start <= now < stop.
    static ProgramPtr programOnAir(const QList<ProgramPtr> &programs, qint64 now);

    Q_INVOKABLE void selectCategory(int index);
    Q_INVOKABLE void selectChannel(int index);
    Q_INVOKABLE void skip(bool next);
    Q_INVOKABLE void toggleFavorite();
    // A click on the preview.
    Q_INVOKABLE void enterFullPlayer();
    // The full-window player's back action.
    Q_INVOKABLE void leaveFullPlayer();
    // Opens the catch-up popup (catchUpRequested), or shows why not. False without one.
    Q_INVOKABLE bool showCatchUp();
    // Row `index` of the popup was clicked.
    Q_INVOKABLE void playCatchUp(int index);
    // The catch-up player page opened from here has closed.
    Q_INVOKABLE void catchUpClosed();
    // The popup is shown (its rows follow the clock and the guide) or hidden.
    Q_INVOKABLE void catchUpShown(bool shown);
    // Escape or the back button; true when the page closes (closeRequested()).
    Q_INVOKABLE bool goBack();

Q_SIGNALS:
    void listsChanged();
    void channelChanged();
    void programsChanged();
    void currentProgramChanged();
    void clockChanged();
    void catchUpProgramsChanged();
    void modeChanged();
    void catchUpRequested();
    void openCatchUpPlayer(const QVariant &channel);
    void closeRequested();
    // The channel list goes back to its top.
    void channelListReset();

private:
    void refresh();
    void showChannel(const ChannelPtr &channel);
    QCoro::Task<> getPrograms();
    void refreshGuide(qint64 now);
    void setCurrentProgram(const ProgramPtr &program);
    void buildCatchUpRows();
    QCoro::Task<> openCatchUpPlayerLater(int index);
    QString programTime(const QString &seconds) const;

    ContentBloc &m_content;
    ContentRepository &m_contents;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    MpvPlayer *m_player = nullptr;
    CategoryListModel m_categoryModel;
    ChannelListModel m_channelModel;
    QStringList m_lockedCategories;
    CategoryPtr m_selectedCategory;
    ChannelPtr m_selectedChannel;
    QList<ProgramPtr> m_programs;
    ProgramPtr m_currentProgram;
    QList<ProgramPtr> m_catchUpList;
    QVariantList m_catchUpRows;
    int m_selectedCategoryIndex = -1;
    int m_selectedChannelIndex = -1;
    int m_initialChannelRow = -1;
    int m_initialCategoryRow = -1;
    int m_programsRevision = 0;
    quint64 m_guideRequest = 0;
    qint64 m_lastGuideRequest = 0; // epoch seconds
    bool m_guideInFlight = false;
    bool m_catchUpShown = false;
    std::function<qint64()> m_now;
    QTimer m_clock;
    bool m_loading = false;
    bool m_programsLoaded = false;
    bool m_isFirstBuild = true;
    bool m_canGoBack = true;
    bool m_showFullPlayer = false;
    QString m_clockText;
};
