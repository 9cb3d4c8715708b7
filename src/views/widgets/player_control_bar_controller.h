#pragma once

// Contract: the rules of the overlay every player screen puts over its video: the status
// layer (spinner, no-signal picture) driven by the player's events, the player keys, the
// controls shown on pointer movement for at most 7 s and never in the narrow preview, the
// volume buttons and slider, the channel and programme information of the bottom panel
// with its "Live" rule, and the track choosers. The QML overlay draws what this decides.
// The player may go away first (it is then left alone); the content state holders and the
// services outlive the controller. UI thread only.

#include <functional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "models/program/program_model.h"
#include "player/mpv_player.h"
#include "player/stream_keeper.h"
#include "shared/utils/enums.h"

class ContentBloc;
class EpisodsBloc;
class PlayerRepository;
class UtilRepository;
class ViewContext;

class PlayerControlBarController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *player READ playerObject WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY contentChanged)
    Q_PROPERTY(QVariant content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString channelTitle READ channelTitle NOTIFY contentChanged)
    Q_PROPERTY(QString channelIcon READ channelIcon NOTIFY contentChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool narrow READ narrow WRITE setNarrow NOTIFY controlsChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    // A dropped stream is being opened again: over its last picture, instead of a failure.
    Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY statusChanged)
    Q_PROPERTY(bool showsChannelInfo READ showsChannelInfo NOTIFY contentChanged)
    Q_PROPERTY(bool isEpisod READ isEpisod NOTIFY contentChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY controlsChanged)
    Q_PROPERTY(bool controlsDrawn READ controlsDrawn NOTIFY controlsChanged)
    Q_PROPERTY(QVariantMap currentProgram READ currentProgram NOTIFY programsChanged)
    Q_PROPERTY(QVariantMap nextProgram READ nextProgram NOTIFY programsChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

public:
    static constexpr int kControlsMs = 7000;

    explicit PlayerControlBarController(QObject *parent = nullptr); // services from the root view
    PlayerControlBarController(ContentBloc &content, EpisodsBloc *episods, ViewContext *context,
                               PlayerRepository &player, UtilRepository &util,
                               QObject *parent = nullptr);

    QObject *playerObject() const { return m_player; }
    MpvPlayer *player() const { return m_player; }
    void setPlayer(QObject *player);
    int type() const { return m_type; }
    void setType(int type);
    QVariant content() const { return m_content; }
    void setContent(const QVariant &content);
    QString title() const;
    QString channelTitle() const;
    QString channelIcon() const;
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool narrow() const { return m_narrow; }
    void setNarrow(bool narrow);
    int status() const { return int(m_status); }
    bool buffering() const { return m_status == PlayerStatus::buffering && !reconnecting(); }
    bool failed() const { return m_status == PlayerStatus::error && !reconnecting(); }
    bool reconnecting() const { return m_keeper && m_keeper->reconnecting(); }
    bool showsChannelInfo() const
    {
        return m_type == int(ContentsType::channel) || m_type == int(ContentsType::program);
    }
    bool isEpisod() const { return m_type == int(ContentsType::episod); }
    bool controlsVisible() const { return m_controlsVisible; }
    bool controlsDrawn() const { return m_controlsVisible && !m_narrow; }
    QVariantMap currentProgram() const { return m_currentProgram; }
    QVariantMap nextProgram() const { return m_nextProgram; }
    double volume() const { return m_player ? m_player->volume() : 0; }

    // "Now" for the "Live" rule; the system clock unless a test sets one.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // A programme is live when it starts on today's local calendar day and now lies
    // strictly between its start and its stop, in whole seconds.
    static bool isLive(qint64 start, qint64 stop, const QDateTime &now);
    // The position of the programme on air at `now` (epoch seconds) in a guide: the first
    // whose start and stop enclose it strictly, as the guide load picks it; -1 when none is.
    static qsizetype onAirIndex(const QList<ProgramPtr> &programs, qint64 now);
    // {live, start, title} of one programme for the bottom panel; the title decoded, or as
    // it came when it does not decode.
    QVariantMap programInfo(const ProgramModel &program) const;

    // The overlay exists: records the content as watched (not for programmes; without
    // content yet, the first one it is given) and starts listening to the player. Once.
    Q_INVOKABLE void start();
    // A key press (Qt key code); true when it is one of the player keys.
    Q_INVOKABLE bool handleKey(int key);
    Q_INVOKABLE void pointerMoved();
    Q_INVOKABLE void pointerLeft();
    Q_INVOKABLE void playOrPause();
    Q_INVOKABLE void seekForward();
    Q_INVOKABLE void seekBack();
    // The on-screen volume buttons stop at the ends of the scale; the keys do not.
    Q_INVOKABLE void volumeUpButton();
    Q_INVOKABLE void volumeDownButton();
    Q_INVOKABLE void setVolumeFraction(double fraction);
    Q_INVOKABLE void seekToFraction(double fraction);
    Q_INVOKABLE void goBack() { Q_EMIT backRequested(); }
    Q_INVOKABLE void skip(bool next) { Q_EMIT skipRequested(next); }
    Q_INVOKABLE void showList() { Q_EMIT listRequested(); }
    Q_INVOKABLE void chooseSubtitle();
    Q_INVOKABLE void chooseAudioTrack();
    // Recomputes the programme lines (the channel's guide or the catch-up list changed).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void playerChanged();
    void contentChanged();
    void shownChanged();
    void statusChanged();
    void controlsChanged();
    void programsChanged();
    void volumeChanged();
    void backRequested();
    void skipRequested(bool next);
    void listRequested();

private:
    void setStatus(PlayerStatus status);
    void setControlsVisible(bool visible);
    void recordWatched();
    QDateTime now() const { return m_now ? m_now() : QDateTime::currentDateTime(); }

    ContentBloc &m_contentBloc;
    QPointer<EpisodsBloc> m_episods;
    ViewContext *m_context;
    PlayerRepository &m_playerRepository;
    UtilRepository &m_util;
    QPointer<MpvPlayer> m_player;
    QPointer<StreamKeeper> m_keeper;
    QList<QMetaObject::Connection> m_playerConnections;
    int m_type = -1;
    QVariant m_content;
    bool m_shown = true;
    bool m_narrow = false;
    bool m_started = false;
    bool m_recorded = false;
    PlayerStatus m_status = PlayerStatus::none;
    bool m_controlsVisible = false;
    QTimer m_hideTimer;
    QVariantMap m_currentProgram;
    QVariantMap m_nextProgram;
    std::function<QDateTime()> m_now;
};
