/*
 * Backs the add-playlist form: the setters hold the four text fields and the general or
 * username-password choice, emitting changed() only on a real change, and saveTask() validates the
 * fields, builds the playlist address and hands it to the repository. After the save it waits for
 * the playlist state to publish the new list, selects the playlist when it is the device's only
 * one, and reports through the view context, which outlives the form.
 */
#include "views/playlist/add_playlist_controller.h"

#include <chrono>

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include "repositories/playlist/playlist_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

namespace {
// By then the playlist state has published the new list (its update takes 50 ms).
constexpr std::chrono::milliseconds kStateWait{150};
} // namespace

AddPlaylistController::AddPlaylistController(QObject *parent)
    : AddPlaylistController(service<PlaylistRepository>(), *MyApp::instance(), parent)
{}

AddPlaylistController::AddPlaylistController(PlaylistRepository &repository, ViewContext &context,
                                             QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_context(context)
{}

void AddPlaylistController::setGeneral(bool general)
{
    if (m_isGeneral == general)
        return;
    m_isGeneral = general;
    Q_EMIT changed();
}

void AddPlaylistController::setText(QString &field, const QString &text)
{
    if (field == text)
        return;
    field = text;
    Q_EMIT changed();
}

void AddPlaylistController::setName(const QString &text)
{
    setText(m_name, text);
}

void AddPlaylistController::setUrl(const QString &text)
{
    setText(m_url, text);
}

void AddPlaylistController::setUsername(const QString &text)
{
    setText(m_username, text);
}

void AddPlaylistController::setPassword(const QString &text)
{
    setText(m_password, text);
}

QString AddPlaylistController::addressFor(bool isGeneral, const QString &url,
                                          const QString &username, const QString &password)
{
    // A general playlist is stored by its address as typed; otherwise the repository builds the
    // address from url, username and password.
    if (isGeneral)
        return url;
    return PlaylistRepository::xcAddress(url, username, password);
}

QCoro::Task<> AddPlaylistController::saveTask()
{
    // m_isSaving makes a second save do nothing while one is running.
    if (m_isSaving)
        co_return;
    // The form counts as validated from the first save attempt on, even one that fails the
    // required-field check below.
    m_isValidated = true;
    Q_EMIT changed();
    // Name and address are always required; username and password only for the non-general kind.
    if (m_name.isEmpty() || m_url.isEmpty() ||
        (!m_isGeneral && (m_username.isEmpty() || m_password.isEmpty())))
        co_return;
    m_isSaving = true;
    Q_EMIT changed();

    // The dialog may be closed (a click outside) while the portal answers.
    QPointer<AddPlaylistController> self(this);
    // The context is held as a raw pointer before awaiting, because it is used after the form may
    // be gone.
    ViewContext *context = &m_context;
    const bool result = co_await m_repository.addPlaylist(
        context, m_name, addressFor(m_isGeneral, m_url, m_username, m_password));
    co_await QCoro::sleepFor(kStateWait);
    // The device's only playlist is selected, even when the form was closed meanwhile: the
    // context outlives it.
    if (const QList<PlayListPtr> playlists = context->playlists(); playlists.size() == 1)
        context->selectPlayList(playlists.first()->id, false);
    if (self) {
        Q_EMIT self->added();
        self->m_isSaving = false;
        Q_EMIT self->changed();
        Q_EMIT self->closeRequested();
    }
    // The toast is shown whether or not the form still exists.
    context->showToast(result ? u"Success to add playlist"_s : u"Failed to add playlist"_s);
}
