#pragma once

// Contract: the rules of the live and catch-up player: which player it uses (the caller's
// shared one, or its own, disposed with it), which address it plays (the M3U entry's own,
// the channel's live stream, or the catch-up address of the selected programme), that a
// stream already running is never reopened (so preview and full window share one stream),
// subtitles off once a stream opens, and stepping through the day's programmes. The
// content state holder and the services outlive the controller. UI thread only.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "models/channel/channel_model.h"
#include "player/mpv_player.h"
#include "shared/utils/enums.h"

class ContentBloc;
class PlayerRepository;
class UtilRepository;

class ChannelPlayerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The shared player; unset, the controller makes its own.
    Q_PROPERTY(QObject *player READ playerObject WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(MpvPlayer *activePlayer READ activePlayer NOTIFY activePlayerChanged)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY typeChanged)
    // Catch-up instead of live (the same as type program).
    Q_PROPERTY(bool program READ isProgram WRITE setProgram NOTIFY typeChanged)
    Q_PROPERTY(QVariant channel READ channel WRITE setChannel NOTIFY channelChanged)
    Q_PROPERTY(QString url READ url NOTIFY urlChanged)
    // While set (the player is out of sight), the stream is paused and nothing starts it,
    // not even an open that completes late; cleared, the player plays its address again.
    Q_PROPERTY(bool suspended READ suspended WRITE setSuspended NOTIFY suspendedChanged)

public:
    static constexpr int kSubtitleMarginX = 16;
    static constexpr int kSubtitleMarginBottom = 24;

    explicit ChannelPlayerController(QObject *parent = nullptr); // services from the root view
    ChannelPlayerController(ContentBloc &content, PlayerRepository &player, UtilRepository &util,
                            QObject *parent = nullptr);
    ~ChannelPlayerController() override;

    QObject *playerObject() const { return m_given; }
    void setPlayer(QObject *player);
    MpvPlayer *activePlayer() const { return m_active; }
    MpvPlayer *active() const { return m_active; }
    int type() const { return m_type; }
    void setType(int type);
    QVariant channel() const { return QVariant::fromValue(m_channel); }
    void setChannel(const QVariant &channel);
    bool isProgram() const { return m_type == int(ContentsType::program); }
    bool suspended() const { return m_suspended; }
    void setSuspended(bool suspended);
    void setProgram(bool program)
    {
        setType(int(program ? ContentsType::program : ContentsType::channel));
    }

    // The address by the rule of the channel and the content state; empty when there is
    // nothing to play.
    QString url() const;

    // First shown: take the given player or make one, and set the subtitle look.
    Q_INVOKABLE void start();
    // Every redraw: open the address unless it already plays, then play.
    Q_INVOKABLE void init();
    // The overlay's previous / next: programmes for catch-up, otherwise skipRequested().
    Q_INVOKABLE void skip(bool next);

Q_SIGNALS:
    void playerChanged();
    void activePlayerChanged();
    void typeChanged();
    void channelChanged();
    void urlChanged();
    void suspendedChanged();
    void skipRequested(bool next);
    // The address the player was asked to open (for tests and diagnostics).
    void opening(const QString &url);

private:
    QCoro::Task<> openUrl(QString url);

    ContentBloc &m_content;
    PlayerRepository &m_playerRepository;
    UtilRepository &m_util;
    QPointer<MpvPlayer> m_given;
    QPointer<MpvPlayer> m_active;
    MpvPlayer *m_own = nullptr;
    int m_type = int(ContentsType::channel);
    ChannelPtr m_channel;
    bool m_started = false;
    bool m_suspended = false;
};
