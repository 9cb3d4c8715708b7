/*
 * Drives the detail page of one catalogue record. setContent() swaps the record and resets the
 * values derived from it, and the static helpers turn its rating and added texts into stars and
 * dates. load() runs only while m_loaded is false, and nothing shown here clears it. It either
 * hands an M3U series to the episode state or starts the details coroutine, whose answer is
 * dropped if the page is closing or shows another record. m_canNavigate gates navigation:
 * goToNext() clears it until navigationClosed(), and goBack() does nothing meanwhile. Trailers go
 * through trailerUrl() and the replaceable launcher.
 */
#include "views/detail/content_detail_controller.h"

#include <cmath>

#include <QDateTime>
#include <QDesktopServices>
#include <QPointer>
#include <QUrlQuery>

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

#ifndef VANTRI_TRAILER_BASE_URL
#error "VANTRI_TRAILER_BASE_URL comes from the build settings"
#endif

// Takes the state holders from the app instance and the services from the locator, then delegates
// to the full constructor.
ContentDetailController::ContentDetailController(QObject *parent)
    : ContentDetailController(*MyApp::instance()->content(), *MyApp::instance()->episods(),
                              service<ContentRepository>(), service<UtilRepository>(), parent)
{}

// The launcher defaults to the system browser through QDesktopServices; setLauncher() can swap it.
ContentDetailController::ContentDetailController(ContentBloc &content, EpisodsBloc &episods,
                                                 ContentRepository &contents, UtilRepository &util,
                                                 QObject *parent)
    : QObject(parent)
    , m_contentBloc(content)
    , m_episods(episods)
    , m_contents(contents)
    , m_util(util)
    , m_launcher([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{}

void ContentDetailController::setContentType(int type)
{
    // Keeps the current record, so setting the same type again changes nothing and emits nothing.
    setContent(ContentsType(type), m_content);
}

void ContentDetailController::setContentValue(const QVariant &value)
{
    // A QVariant that does not hold a ContentPtr gives a default-constructed ContentPtr.
    setContent(m_contentType, value.value<ContentPtr>());
}

void ContentDetailController::setContent(ContentsType type, ContentPtr content)
{
    if (type == m_contentType && content == m_content)
        return;
    m_contentType = type;
    m_content = std::move(content);
    // The like state starts from the record; onLike() then flips only this copy and tells the
    // bloc.
    m_liked = m_content && m_content->liked;
    // The record's own trailer id is shown first; readDetails() may replace it once details
    // arrive.
    m_youtubeTrailer = m_content ? m_content->trailer() : QString();
    // A type change alone also changes isMovie and the cover key, so all three signals go out
    // together.
    Q_EMIT contentChanged();
    Q_EMIT likedChanged();
    Q_EMIT detailsChanged();
}

QString ContentDetailController::addedDate() const
{
    return m_content ? addedDateOf(m_content->added) : QString();
}

double ContentDetailController::rating() const
{
    return m_content ? ratingOf(m_content->rating) : 0.0;
}

QVariantList ContentDetailController::stars() const
{
    QVariantList out;
    // Stars go to QML as ints: rating "7" gives 3.5, so the list is 2, 2, 2, 1, 0.
    for (Star star : starsOf(rating()))
        out.append(int(star));
    return out;
}

double ContentDetailController::ratingOf(const QString &rating)
{
    bool ok = false;
    const double value = rating.trimmed().toDouble(&ok);
    // Halved from a 0 to 10 scale: " 8.4 " gives 4.2. Text that is not a number, and non-finite
    // values, give 0.
    return ok && std::isfinite(value) ? value / 2 : 0.0;
}

QList<ContentDetailController::Star> ContentDetailController::starsOf(double rating)
{
    QList<Star> out;
    // Star i is full once the rating reaches i+1 and half once it reaches i+0.5. For 2.7 that
    // gives Full, Full, Half, Empty, Empty.
    for (int i = 0; i < 5; ++i) {
        if (rating >= i + 1)
            out.append(Full);
        else if (rating >= i + 0.5)
            out.append(Half);
        else
            out.append(Empty);
    }
    return out;
}

QString ContentDetailController::addedDateOf(const QString &added)
{
    // Only an empty text gives an empty date. Non-numeric text falls back to second 0, which is
    // the epoch's local date.
    if (added.isEmpty())
        return {};
    bool ok = false;
    qint64 seconds = added.trimmed().toLongLong(&ok);
    if (!ok)
        seconds = 0;
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(u"yyyy-MM-dd"_s);
}

QUrl ContentDetailController::trailerUrl(const QString &base, const QString &id)
{
    // Only an https base with a host and no query, fragment or user info is used, so the final
    // address can only differ from it in the path.
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    QString path = url.path();
    // Trailing slashes are stripped, so ".../embed/" and ".../embed" both lead to
    // ".../embed/watch".
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/watch"_s);
    // QUrlQuery leaves '&', '#' and '+' as they are in a value: encode the id ourselves so
    // that it stays one value of "v".
    url.setQuery(u"v="_s + QString::fromLatin1(QUrl::toPercentEncoding(id)), QUrl::StrictMode);
    // Checked again after the query is set, because StrictMode can reject it and leave the address
    // invalid.
    if (!url.isValid() || url.scheme() != u"https")
        return {};
    return url;
}

QString ContentDetailController::trailerBase()
{
    // The #error guard above makes the macro required; QStringLiteral needs it to be a string
    // literal.
    return QStringLiteral(VANTRI_TRAILER_BASE_URL);
}

void ContentDetailController::setLauncher(std::function<bool(const QUrl &)> launcher)
{
    m_launcher = std::move(launcher);
}

void ContentDetailController::load()
{
    // A second call, or a call before any record is set, does nothing.
    if (m_loaded || !m_content)
        return;
    m_loaded = true;
    // M3U makes no request, so the spinner is never shown; an M3U movie needs nothing further.
    if (appGlobals().isM3u) {
        // The parser already grouped an M3U series: the seasons page reads them from here.
        if (m_contentType == ContentsType::series)
            m_episods.loadEpisods(m_content, {});
        return;
    }
    // The spinner is set before the request so the page shows it while waiting.
    m_isLoading = true;
    Q_EMIT detailsChanged();
    // The coroutine is not awaited: it runs up to its request and resumes here when the answer
    // comes.
    loadDetails();
}

QCoro::Task<> ContentDetailController::loadDetails()
{
    // The record and type are copied, and the controller is watched with a QPointer, so the checks
    // after the await compare against what was asked for.
    QPointer<ContentDetailController> self(this);
    const ContentPtr content = m_content;
    const ContentsType type = m_contentType;
    JsonMap details = co_await m_contents.getDetails(type, content->id);
    // An answer for a page that is closing, or for another item than the one shown, would
    // fill the series state of the page opened next.
    if (!self || m_closing || content != m_content || type != m_contentType)
        co_return;
    // The series state is fed before the answer is validated, so the seasons page gets whatever
    // came back, even when it is empty.
    if (type == ContentsType::series)
        m_episods.loadEpisods(content, details);
    // A failed request answers nothing: the spinner stays, the page stays usable.
    if (details.size() == 0 || !details.contains("info"))
        co_return;
    // Once "info" is present, the spinner goes off whether or not reading succeeded.
    const VoidResult read = readDetails(details);
    m_isLoading = false;
    Q_EMIT detailsChanged();
    if (!read)
        m_util.showToast(u"Failed to load the details"_s);
}

VoidResult ContentDetailController::readDetails(const JsonMap &details)
{
    const LooseValue &infoValue = details.value("info");
    // Servers answer an unknown id with an empty list here.
    if (infoValue.kind() != LooseValue::Kind::Object)
        return Error{Error::Kind::Parse, u"details: \"info\" is not an object"_s};
    const JsonMap &info = infoValue.toObject();

    // Fields are read in order; those read before a bad one stay on the page. Panels name
    // two of them differently: the others' spelling stands in when the first is missing.
    const auto read = [&info](QByteArrayView key, QByteArrayView alternative,
                              QString &into) -> bool {
        // The alternative key is used only when the first key is absent, not when it is present
        // with the wrong type.
        QByteArrayView used = key;
        if (!alternative.isEmpty() && info.value(key).isAbsent())
            used = alternative;
        auto text = LooseJson::textOr(info, used, QString());
        if (!text)
            return false;
        into = std::move(*text);
        return true;
    };
    // The && chain stops at the first field that is not text, so later fields keep their earlier
    // values. Movies read "cover_big", series "cover".
    const bool ok = read("description", "plot", m_description) &&
                    read("youtube_trailer", {}, m_youtubeTrailer) &&
                    read(isMovie() ? "cover_big" : "cover", {}, m_cover) &&
                    read("releasedate", "releaseDate", m_releaseDate) && read("genre", {}, m_genre);
    if (!ok)
        return Error{Error::Kind::Parse, u"details: a field is not a text"_s};
    return success();
}

void ContentDetailController::goToNext()
{
    if (!m_canNavigate || !m_content)
        return;
    // Cleared before emitting, so a second Enter before the new page appears does nothing.
    m_canNavigate = false;
    Q_EMIT canNavigateChanged();
    if (isMovie())
        Q_EMIT openPlayer(contentValue());
    else
        Q_EMIT openSeasons(contentValue());
}

void ContentDetailController::navigationClosed()
{
    // Emits only on a real change.
    if (m_canNavigate)
        return;
    m_canNavigate = true;
    Q_EMIT canNavigateChanged();
}

void ContentDetailController::goBack()
{
    // Back while a page opened from here shows is that page's.
    if (!m_canNavigate)
        return;
    // m_closing is set before closeRequested() so a late details answer is dropped. The series
    // state is emptied so the next page starts without it.
    m_closing = true;
    if (m_contentType == ContentsType::series)
        m_episods.clear();
    Q_EMIT closeRequested();
}

void ContentDetailController::onLike()
{
    if (!m_content)
        return;
    // Flipped and announced locally first; the bloc receives the new value.
    m_liked = !m_liked;
    Q_EMIT likedChanged();
    m_contentBloc.liked(m_contentType, m_content->id, m_liked);
    // Shown as they stand, in every language.
    m_util.showToast(m_liked ? u"Added to favorite"_s : u"Remvoed from favoriate"_s, kToastBottom);
}

bool ContentDetailController::openYoutubeTrailer()
{
    const QUrl url = trailerUrl(trailerBase(), m_youtubeTrailer);
    // The empty-id check stays separate because trailerUrl() still builds an address for an empty
    // id.
    if (url.isEmpty() || m_youtubeTrailer.isEmpty() || !m_launcher)
        return false;
    return m_launcher(url);
}
