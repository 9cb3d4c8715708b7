/*
 * Holds the home screen's tile carousel and its layout maths, and opens the category pages.
 * focus(), skip() and click() move the highlighted tile, ask QML to scroll, and after
 * kPanelDelayMs record the focused tile as the opened one. openPageSoon() allows one delayed page
 * opening at a time through m_pageOpening, which open() also checks, so a second choice in the
 * meantime is dropped. A tile's categories are the content state's categories of its kind minus
 * those locked in storage. Adult titles pass through a lock prompt that finds the category again
 * by id when it answers.
 */
#include "views/home_screen/home_controller.h"

#include <algorithm>

#include <QDateTime>
#include <QTimer>

#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;

// Takes the content bloc from the app instance and the services from the locator.
HomeController::HomeController(QObject *parent)
    : HomeController(*MyApp::instance()->content(), service<StorageRepository>(),
                     service<UtilRepository>(), parent)
{}

HomeController::HomeController(ContentBloc &content, StorageRepository &storage,
                               UtilRepository &util, QObject *parent)
    : QObject(parent)
    , m_content(&content)
    , m_storage(storage)
    , m_util(util)
{}

double HomeController::tileWidthFor(double windowWidth, bool fullScreen)
{
    // Example: width 1280 windowed gives (1280-260-20-60)/3, about 313.3; full screen gives
    // (1280-400)/3, about 293.3.
    return (windowWidth - 260 - 20 - (fullScreen ? 120 : 60)) / 3;
}

double HomeController::infoBoxXFor(double windowWidth, bool fullScreen, int focusedIndex)
{
    // The box is 50 wider than a tile. Focusing tile 0 centres it in the space to the right of two
    // tiles; any other tile centres it to their left. Example, 1280 windowed: tile 313.33, box
    // 363.33. Index 0 gives 696.67 + (1280-696.67-363.33)/2 = 806.67; index 1 gives
    // (1280-736.67-363.33)/2 = 90.
    const double tile = tileWidthFor(windowWidth, fullScreen);
    const double box = tile + 50;
    if (focusedIndex == 0) {
        const double reserved = 2 * tile + (fullScreen ? 100 : 70);
        return reserved + (windowWidth - reserved - box) / 2;
    }
    const double reserved = 2 * tile + (fullScreen ? 140 : 110);
    return (windowWidth - reserved - box) / 2;
}

QString HomeController::macAddress()
{
    return appGlobals().macAddress;
}

QString HomeController::deviceKey()
{
    return appGlobals().deviceKey;
}

QString HomeController::expiryText(const QString &expireAt)
{
    const QString text = expireAt.trimmed();
    // Panels write an account without expiry in all these ways.
    if (text.isEmpty() || text == u"0" || text.compare(u"null", Qt::CaseInsensitive) == 0)
        return {};
    bool ok = false;
    // Numeric positive seconds become a date. Text that is not a number, or a negative number, is
    // shown as given, e.g. "abc" stays "abc".
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok || seconds <= 0)
        return expireAt;
    const QDateTime date = QDateTime::fromSecsSinceEpoch(seconds);
    return date.isValid() ? date.toString(u"yyyy-MM-dd"_s) : expireAt;
}

void HomeController::setWindowWidth(double width)
{
    // qFuzzyCompare avoids re-emitting for widths that differ only by rounding.
    if (qFuzzyCompare(width, m_windowWidth))
        return;
    m_windowWidth = width;
    Q_EMIT layoutChanged();
    Q_EMIT infoBoxChanged();
}

void HomeController::setFullScreen(bool fullScreen)
{
    if (fullScreen == m_fullScreen)
        return;
    m_fullScreen = fullScreen;
    Q_EMIT layoutChanged();
    Q_EMIT infoBoxChanged();
    // Keep the highlighted tile in view with the new tile width.
    if (m_focusedIndex >= 0) {
        const bool atEnd = m_focusedIndex == 0 || m_focusedIndex == kTiles - 1;
        // At either end the tile itself is scrolled to, elsewhere the tile before it. This passes
        // false where focus() passes true.
        Q_EMIT scrollRequested(atEnd ? m_focusedIndex : m_focusedIndex - 1, false);
    }
}

void HomeController::focus(int index)
{
    m_focusedIndex = index;
    Q_EMIT focusChanged();
    Q_EMIT infoBoxChanged();
    // The highlighted tile is the middle one of the three visible, except at both ends.
    if (index != 0 && index != kTiles - 1)
        Q_EMIT scrollRequested(index - 1, true);
}

void HomeController::openAfterDelay()
{
    // The timer belongs to this controller, so it dies with it. The opened index is read when the
    // timer fires, so the latest focus wins.
    QTimer::singleShot(kPanelDelayMs, this, [this] {
        m_openedIndex = m_focusedIndex;
        Q_EMIT focusChanged();
    });
}

void HomeController::skip(bool forward)
{
    if (forward) {
        // Skipping past either end does nothing, and no panel opens.
        if (m_focusedIndex == kTiles - 1)
            return;
        focus(m_focusedIndex + 1);
    } else {
        if (m_focusedIndex <= 0)
            return;
        focus(m_focusedIndex - 1);
    }
    openAfterDelay();
}

void HomeController::click(int index)
{
    if (index < 0 || index >= kTiles)
        return;
    focus(index);
    openAfterDelay();
    // The replay tile also asks for its page after the same delay, unless another page opening is
    // already pending.
    if (index == kReplayTile)
        openPageSoon(kPanelDelayMs, [this] { Q_EMIT openReplay(); });
}

ContentsType HomeController::kindOfTile(int tile)
{
    switch (tile) {
    case 0:
        return ContentsType::channel;
    case 1:
        return ContentsType::movie;
    case 2:
        return ContentsType::series;
    default:
        return ContentsType::none;
    }
}

QList<CategoryPtr> HomeController::shownCategories(ContentsType kind) const
{
    if (!m_content)
        return {};
    const QList<CategoryPtr> &all = m_content->state().categoriesOf(kind);
    const QStringList hiddenList = m_storage.getLockedCategories(kind);
    // With nothing locked, the state's list is returned as it is.
    if (hiddenList.isEmpty())
        return all;
    // The locked ids go in a set for lookup; the order of the full list is kept.
    const QSet<QString> hidden(hiddenList.cbegin(), hiddenList.cend());
    QList<CategoryPtr> shown;
    shown.reserve(all.size());
    for (const CategoryPtr &category : all) {
        if (!hidden.contains(category->id))
            shown.append(category);
    }
    return shown;
}

QVariantList HomeController::panelCategories(int tile) const
{
    QVariantList entries;
    const QList<CategoryPtr> shown = shownCategories(kindOfTile(tile));
    entries.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i)
        entries.append(QVariantMap{{u"title"_s, shown.at(i)->title}, {u"position"_s, int(i)}});
    return entries;
}

void HomeController::selectCategory(int tile, int position)
{
    const ContentsType kind = kindOfTile(tile);
    const QList<CategoryPtr> shown = shownCategories(kind);
    // Checked against the list as it is now, which can differ from the one panelCategories()
    // returned.
    if (position < 0 || position >= shown.size())
        return;
    const CategoryPtr &chosen = shown.at(position);
    if (!UtilRepository::isAdult(chosen->title)) {
        open(kind, position);
        return;
    }
    // The list may change while the prompt is open (the catalogue finishes loading, a
    // category is hidden): open the category that was clicked, wherever it stands by then.
    QPointer<HomeController> self(this);
    // The prompt's callback may run after the controller is gone, hence the QPointer. If the
    // category has vanished by then, nothing opens.
    m_util.showLockAlert([self, kind, id = chosen->id] {
        if (!self)
            return;
        const QList<CategoryPtr> now = self->shownCategories(kind);
        const auto found =
            std::find_if(now.cbegin(), now.cend(),
                         [&id](const CategoryPtr &category) { return category->id == id; });
        if (found != now.cend())
            self->open(kind, int(found - now.cbegin()));
    });
}

void HomeController::open(ContentsType kind, int position)
{
    // A second choice while the first page is on its way would change what it shows.
    if (!m_content || m_pageOpening)
        return;
    // The position passed on counts only shown categories, not the whole list.
    m_content->selectContent(true, position);
    m_content->selectContent(false, 0);
    // Channels have their own page signal; movies and series share one that carries the kind.
    openPageSoon(kOpenDelayMs, [this, kind] {
        if (kind == ContentsType::channel)
            Q_EMIT openChannels();
        else
            Q_EMIT openContents(int(kind));
    });
}

void HomeController::openPageSoon(int delayMs, std::function<void()> opened)
{
    // Later requests are dropped, not queued.
    if (m_pageOpening)
        return;
    m_pageOpening = true;
    QTimer::singleShot(delayMs, this, [this, opened = std::move(opened)] {
        // The flag is cleared before the callback, so the callback can start another opening.
        m_pageOpening = false;
        opened();
    });
}

void HomeController::search(int entry)
{
    static constexpr ContentsType kinds[] = {ContentsType::channel, ContentsType::movie,
                                             ContentsType::series};
    // Entries outside 0..2 are ignored; the order matches kindOfTile().
    if (entry >= 0 && entry < 3)
        Q_EMIT openSearch(int(kinds[entry]));
}
