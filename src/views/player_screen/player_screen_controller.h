#pragma once

// Contract: the rules of the movie and episode player page. It makes its own player when
// the page is first shown and disposes of it with itself; it opens the item by the stream
// address rule; an item with saved progress opens paused and offers, once, to resume from
// the saved fraction before it plays (Ok seeks there and plays, anything else plays from the
// start). It saves the played fraction to the continue-watching lists when the user leaves
// through the overlay and before every skip; an item played to its end, or left at 99 % or
// more, is finished instead: it leaves those lists and is marked watched. It steps through
// the movie's category or the episode's season without wrapping around, and drives the
// season's episode strip. The state holders, the view context and the services outlive the
// controller. UI thread only.

#include <functional>
#include <optional>

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "models/content/content_model.h"
#include "models/series/episod_model.h"
#include "player/mpv_player.h"
#include "views/reply/row_list_model.h"

class ContentBloc;
class EpisodsBloc;
class PlayerRepository;
class UtilRepository;
class ViewContext;

class PlayerScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A ContentsType: movie or episod.
    Q_PROPERTY(int type READ type WRITE setType NOTIFY contentChanged)
    // The item playing now: a movie record or an episode record; it changes on each skip.
    Q_PROPERTY(QVariant content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(MpvPlayer *player READ player NOTIFY playerChanged)
    Q_PROPERTY(QString url READ url NOTIFY contentChanged)
    Q_PROPERTY(double progress READ progress NOTIFY contentChanged)
    Q_PROPERTY(bool resumeShown READ resumeShown NOTIFY resumeShownChanged)
    // The offered resume point, in seconds and as text, once the prompt was asked for.
    Q_PROPERTY(qint64 resumePoint READ resumePoint NOTIFY resumeRequested)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY resumeRequested)
    Q_PROPERTY(bool showEpisodList READ showEpisodList NOTIFY showEpisodListChanged)
    // The episodes of the selected season (roles title, icon).
    Q_PROPERTY(QAbstractItemModel *episods READ episods CONSTANT)
    Q_PROPERTY(int episodCount READ episodCount NOTIFY episodsChanged)
    // The highlighted card of the episode strip; -1 none.
    Q_PROPERTY(int listIndex READ listIndex NOTIFY listIndexChanged)

public:
    static constexpr int kSubtitleMargin = 20;
    static constexpr double kSaveAbove = 0.05;
    static constexpr double kSaveBelow = 0.99;

    struct Times
    {
        qint64 positionUs = 0;
        qint64 durationUs = 0;
    };

    explicit PlayerScreenController(QObject *parent = nullptr); // services from the root view
    PlayerScreenController(ContentBloc &content, EpisodsBloc &episods, ViewContext &context,
                           PlayerRepository &player, UtilRepository &util,
                           QObject *parent = nullptr);
    ~PlayerScreenController() override;

    int type() const { return m_type; }
    void setType(int type);
    QVariant content() const;
    void setContent(const QVariant &content);
    MpvPlayer *player() const { return m_player; }
    QString url() const { return m_url; }
    double progress() const { return m_progress; }
    bool resumeShown() const { return m_resumeShown; }
    qint64 resumePoint() const { return m_resumePoint; }
    QString resumeText() const { return m_resumeText; }
    bool showEpisodList() const { return m_showEpisodList; }
    QAbstractItemModel *episods() { return &m_episodModel; }
    int episodCount() const { return int(m_episodModel.rows().size()); }
    int listIndex() const { return m_listIndex; }

    // How the player is made (tests play without picture and sound). Before start().
    void setPlayerOptions(MpvPlayer::Options options) { m_options = options; }
    // Position and duration as the rules read them; the player's unless a test sets them.
    void setTimes(std::function<Times()> times) { m_times = std::move(times); }

    // The resume point in whole seconds: the whole seconds of the duration times the
    // saved fraction, truncated.
    static qint64 resumePointFor(qint64 durationUs, double progress);
    // hh:mm:ss from an hour on, mm:ss below.
    static QString timeText(qint64 seconds);
    // Played to 99 % or more, in whole seconds.
    static bool isFinished(qint64 positionUs, qint64 durationUs);
    // The fraction worth saving for this position, in whole seconds; none outside
    // (0.05, 0.99) or while the duration is unknown.
    static std::optional<double> fractionToSave(qint64 positionUs, qint64 durationUs);
    // The position a step from `position` lands on in a list of `count`; -1 past either
    // end and when the item is not in the list.
    static int stepFrom(int position, int count, bool next);

    // First shown: make the player, set the subtitle look and open the item. Once.
    Q_INVOKABLE void start();
    // The prompt's Ok: playback starts from the resume point.
    Q_INVOKABLE void acceptResume();
    // The prompt closed; without its Ok, playback starts from the beginning.
    Q_INVOKABLE void resumeClosed();
    // The overlay's back: saves the progress and asks the page to close. Once.
    Q_INVOKABLE void goBack();
    // The overlay's previous / next.
    Q_INVOKABLE void skip(bool next) { skipTo(next, -1); }
    // Saves the played fraction of the item playing now, when it is worth keeping; a
    // finished item leaves the list instead.
    Q_INVOKABLE void addToContinue();

    // The episode strip: shown by the overlay's list button, closed by every choice.
    Q_INVOKABLE void openEpisodList();
    // -1 closes without a choice; otherwise plays that episode of the season.
    Q_INVOKABLE void selectFromList(int index);
    Q_INVOKABLE void clickCard(int index);
    // A key on the strip (Qt key code); true when it is one of the strip's keys.
    Q_INVOKABLE bool listKey(int key);
    // The card to scroll to the start of the strip; -1 leaves it where it is.
    Q_INVOKABLE int listScrollTarget() const;

Q_SIGNALS:
    void contentChanged();
    void playerChanged();
    void resumeShownChanged();
    // The page shows the resume prompt.
    void resumeRequested();
    void showEpisodListChanged();
    void episodsChanged();
    void listIndexChanged();
    // The page closes.
    void closeRequested();
    // The address the player was asked to open (for tests and diagnostics).
    void opening(const QString &url);

private:
    bool isEpisod() const;
    QString itemId() const;
    void setItem(ContentPtr movie, EpisodPtr episod);
    QString itemUrl() const;
    QList<EpisodPtr> seasonEpisods() const;
    void refreshEpisods();
    void skipTo(bool next, int episodIndex);
    void setListIndex(int index);
    void setShowEpisodList(bool shown);
    Times times() const;
    QCoro::Task<> openUrl(QString url, bool first);
    void askResume();
    void finishItem();

    ContentBloc &m_contentBloc;
    EpisodsBloc &m_episodsBloc;
    ViewContext &m_context;
    PlayerRepository &m_playerRepository;
    UtilRepository &m_util;
    MpvPlayer::Options m_options;
    MpvPlayer *m_player = nullptr; // our own
    std::function<Times()> m_times;
    int m_type = -1;
    ContentPtr m_movie;
    EpisodPtr m_episod;
    QString m_url;
    double m_progress = 0.0;
    bool m_resumeShown = false;
    bool m_waitingForAnswer = false; // paused under the prompt
    bool m_finished = false;         // the item playing now was finished
    qint64 m_resumePoint = 0;
    QString m_resumeText;
    bool m_started = false;
    bool m_leaving = false;
    bool m_showEpisodList = false;
    int m_listIndex = -1;
    quint64 m_opens = 0;
    RowListModel<EpisodPtr> m_episodModel;
};
