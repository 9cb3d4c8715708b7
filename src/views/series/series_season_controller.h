#pragma once

// Contract: the rules of the seasons page of one series: the seasons and the episodes of the
// highlighted season as the series state holds them (redrawn on every change of that
// state, the episodes' progress and watched marks included), the key map over the two
// columns, the scroll positions the page is asked to reach, and the page's navigation:
// the player for a chosen episode (one page at a time) and the way back, which returns the
// series state to its first season. Every highlight goes through the series state. The
// state holder outlives the controller. UI thread only.

#include <QAbstractListModel>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "models/series/episod_model.h"
#include "models/series/season_model.h"

class EpisodsBloc;

// The seasons column: title line and the number of episodes of each season.
class SeasonListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        CountRole,
        CountTextRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SeasonPtr> &seasons() const { return m_seasons; }
    // `counts` has one number per season.
    void setSeasons(QList<SeasonPtr> seasons, QList<int> counts);

private:
    QList<SeasonPtr> m_seasons;
    QList<int> m_counts;
};

// The episode grid of the highlighted season.
class EpisodListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        IconRole,
        ProgressRole,
        WatchedRole,
        EpisodeRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<EpisodPtr> &episodes() const { return m_episodes; }
    // Resets the rows when the list changed, otherwise redraws the marks and progress, which
    // change in place.
    void setEpisodes(QList<EpisodPtr> episodes);

private:
    QList<EpisodPtr> m_episodes;
};

class SeriesSeasonController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractListModel *seasons READ seasonModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *episodes READ episodeModel CONSTANT)
    Q_PROPERTY(int seasonIndex READ seasonIndex NOTIFY selectionChanged)
    Q_PROPERTY(int episodeIndex READ episodeIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool focusOnSeasons READ focusOnSeasons NOTIFY focusOnSeasonsChanged)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY canOpenChanged)
    Q_PROPERTY(QVariant content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)

public:
    // The episode grid back at its top: at once after a click, 100 ms after a key.
    static constexpr int kGridTopDurationMs = 300;
    static constexpr int kGridTopAfterKeyDelayMs = 100;

    explicit SeriesSeasonController(QObject *parent = nullptr); // the root view's holder
    explicit SeriesSeasonController(EpisodsBloc &episods, QObject *parent = nullptr);

    QAbstractListModel *seasonModel() { return &m_seasonModel; }
    QAbstractListModel *episodeModel() { return &m_episodeModel; }
    const QList<SeasonPtr> &seasons() const { return m_seasonModel.seasons(); }
    const QList<EpisodPtr> &episodes() const { return m_episodeModel.episodes(); }
    int seasonIndex() const { return m_seasonIndex; }
    int episodeIndex() const { return m_episodeIndex; }
    bool focusOnSeasons() const { return m_focusOnSeasons; }
    bool canOpen() const { return m_canOpen; }
    // The series (a ContentPtr); only its title is shown.
    QVariant content() const { return m_content; }
    void setContent(const QVariant &content);
    QString title() const;

    // The episodes of `all` that belong to `season`, in their order.
    static QList<EpisodPtr> episodesOf(const QList<EpisodPtr> &all, const SeasonPtr &season);

    // A click on a season.
    Q_INVOKABLE void selectSeason(int index);
    // A click on an episode: highlights it and asks for the player, once until
    // playerClosed().
    Q_INVOKABLE void selectEpisod(int index);
    // The player opened from here has closed.
    Q_INVOKABLE void playerClosed();
    // The back button and Escape: back to the first season, then closeRequested().
    Q_INVOKABLE void goBack();
    // A key-down of the page; true when the key map handled it (Qt::Key values). Enter on
    // a highlighted episode opens it, so that the page can be used without a mouse.
    Q_INVOKABLE bool handleKey(int key);

Q_SIGNALS:
    void selectionChanged();
    void focusOnSeasonsChanged();
    void canOpenChanged();
    void contentChanged();
    void openPlayer(const QVariant &episode);
    void closeRequested();
    // The episode grid goes back to its top after `delayMs`, in `durationMs`.
    void gridToTop(int delayMs, int durationMs);
    // The season list scrolls so that row `index` is the first one visible.
    void seasonListTo(int index);
    // The episode grid scrolls towards cell `index`.
    void gridTowards(int index);

private:
    void refresh();
    void moveSeason(int index);
    void moveEpisode(int index);

    EpisodsBloc &m_episods;
    QVariant m_content;
    SeasonListModel m_seasonModel;
    EpisodListModel m_episodeModel;
    int m_seasonIndex = 0;
    int m_episodeIndex = -1;
    bool m_focusOnSeasons = true;
    bool m_canOpen = true;
};
