#include "views/channels/channel_player_controller.h"

#include "blocs/content/content_bloc.h"
#include "player/stream_keeper.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

ChannelPlayerController::ChannelPlayerController(QObject *parent)
    : ChannelPlayerController(*MyApp::instance()->content(), service<PlayerRepository>(),
                              service<UtilRepository>(), parent)
{}

ChannelPlayerController::ChannelPlayerController(ContentBloc &content, PlayerRepository &player,
                                                 UtilRepository &util, QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_playerRepository(player)
    , m_util(util)
{
    // The catch-up player follows the selected programme.
    connect(&content, &ContentBloc::changed, this, [this] {
        if (isProgram())
            Q_EMIT urlChanged();
    });
}

ChannelPlayerController::~ChannelPlayerController()
{
    if (m_own) {
        m_own->dispose();
        delete m_own;
    }
}

void ChannelPlayerController::setPlayer(QObject *player)
{
    m_given = qobject_cast<MpvPlayer *>(player);
    Q_EMIT playerChanged();
}

void ChannelPlayerController::setType(int type)
{
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT typeChanged();
    Q_EMIT urlChanged();
}

void ChannelPlayerController::setChannel(const QVariant &channel)
{
    const auto next = channel.value<ChannelPtr>();
    if (next == m_channel)
        return;
    m_channel = next;
    Q_EMIT channelChanged();
    Q_EMIT urlChanged();
}

QString ChannelPlayerController::url() const
{
    if (!m_channel)
        return {};
    if (!isProgram()) {
        return m_playerRepository.getItemPlayUrl(u"live"_s, m_channel->id, m_channel->extension,
                                                 m_channel->m3uUrl);
    }
    const ContentState &state = m_content.state();
    const int index = state.selectedProgramIndex;
    const ProgramModel *program = state.programs && index >= 0 && index < state.programs->size()
                                      ? state.programs->at(index).get()
                                      : nullptr;
    return m_playerRepository.getCatchUpPlayUrl(*m_channel, program);
}

void ChannelPlayerController::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_given) {
        m_active = m_given;
    } else {
        m_own = new MpvPlayer();
        m_active = m_own;
    }
    const Result<double> size = m_util.getSubtitleSize();
    m_active->setSubtitleStyle(size ? *size : 20, kSubtitleMarginX, kSubtitleMarginBottom);
    Q_EMIT activePlayerChanged();
}

void ChannelPlayerController::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    Q_EMIT suspendedChanged();
    if (!m_active)
        return;
    if (m_suspended)
        m_active->pause();
    else
        init();
}

void ChannelPlayerController::init()
{
    if (!m_active || m_suspended)
        return;
    const QString address = url();
    if (address.isEmpty())
        return;
    // A stream that runs (or is still opening) on this address is the one to keep: the
    // preview and the full window share it, and redraws must not restart it.
    const QStringList playlist = m_active->playlist();
    const bool same = !playlist.isEmpty() && playlist.first() == address;
    const StreamKeeper *keeper = StreamKeeper::find(m_active);
    const bool reconnecting = keeper && keeper->reconnecting();
    if (same && (m_active->isPlaying() || m_active->isOpening() || reconnecting))
        return;
    openUrl(address);
}

QCoro::Task<> ChannelPlayerController::openUrl(QString address)
{
    QPointer<ChannelPlayerController> self = this;
    QPointer<MpvPlayer> player = m_active;
    // A live stream that drops is opened again; a past programme goes on where it was.
    StreamKeeper::attach(player)->setLive(!isProgram());
    Q_EMIT opening(address);
    const StreamHeaders headers =
        m_channel ? PlayerRepository::streamHeaders(m_channel->extras) : StreamHeaders();
    // The task is made apart from the co_await: GCC 12 destroys a temporary argument built
    // inside a co_await expression twice, and the headers' texts are shared with the record.
    QCoro::Task<bool> opening = player->open(address, headers);
    const bool ok = co_await std::move(opening);
    if (!self || !player)
        co_return;
    // Live and catch-up start without subtitles.
    if (ok)
        player->setSubtitleTrack(PlayerTrack{u"no"_s, {}, {}});
    // Hidden meanwhile (a page opened over this one): it waits, paused.
    if (m_suspended)
        player->pause();
    else
        player->play();
}

void ChannelPlayerController::skip(bool next)
{
    if (!isProgram()) {
        Q_EMIT skipRequested(next);
        return;
    }
    const ContentState &state = m_content.state();
    const qsizetype length = state.programs ? state.programs->size() : 0;
    int index = state.selectedProgramIndex;
    if (next) {
        if (index >= length - 1)
            return;
        ++index;
    } else {
        if (index < 1)
            return;
        --index;
    }
    // The selection may lie past the end of a list that was longer.
    if (index < 0 || index >= length)
        return;
    const ProgramPtr &program = state.programs->at(index);
    if (!program || !program->hasArchive) {
        m_util.showToast(u"Unavailable to play the program"_s);
        return;
    }
    m_content.selectProgram(index);
}
