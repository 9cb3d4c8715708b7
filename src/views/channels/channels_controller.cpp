/*
 * Drives the live TV page. ChannelListModel holds the channel rows, and ChannelsController
 * rebuilds the categories and channels from the content state each time that state changes. The
 * controller also picks the preview channel and fetches its guide, and a one-second timer updates
 * the clock text and the programme on air. Guide answers are matched against a request counter and
 * the selected channel, so a late answer is dropped. Catch-up rows are built only while the popup
 * is shown, and the same list is handed to the content state, so a row index there is also a
 * programme index.
 */
#include "views/channels/channels_controller.h"

#include <QDateTime>
#include <QSet>

#include <qcoro/qcorotimer.h>

#include "blocs/content/content_bloc.h"
#include "player/mpv_player.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_channels.size())
        return {};
    const ChannelPtr &channel = m_channels.at(index.row());
    switch (role) {
    case IdRole:
        return channel->id;
    case Qt::DisplayRole:
    case TitleRole:
        return channel->title;
    case IconRole:
        return QString::fromUtf8(channel->icon);
    case LikedRole:
        return channel->liked;
    case NumberRole:
        // The number shown to the user is 1-based and follows the row, not the record, so it
        // changes when a search or a sort reorders the list.
        return index.row() + 1;
    case ChannelRole:
        return QVariant::fromValue(channel);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{IdRole, "channelId"}, {TitleRole, "title"},   {IconRole, "icon"},
            {LikedRole, "liked"},  {NumberRole, "number"}, {ChannelRole, "channel"}};
}

void ChannelListModel::setChannels(QList<ChannelPtr> channels)
{
    // Equal lists mean the same records in the same order. The rows are kept in that case and only
    // LikedRole is refreshed, because a favourite flip changes a record in place without changing
    // the list.
    if (channels == m_channels) {
        // Marks change in place.
        if (!m_channels.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_channels.size()) - 1), {LikedRole});
        return;
    }
    beginResetModel();
    m_channels = std::move(channels);
    endResetModel();
}

ChannelsController::ChannelsController(QObject *parent)
    : ChannelsController(*MyApp::instance()->content(), service<ContentRepository>(),
                         service<StorageRepository>(), service<UtilRepository>(), new MpvPlayer(),
                         parent)
{}

ChannelsController::ChannelsController(ContentBloc &content, ContentRepository &contents,
                                       StorageRepository &storage, UtilRepository &util,
                                       MpvPlayer *player, QObject *parent)
    : QObject(parent)
    , m_content(content)
    , m_contents(contents)
    , m_storage(storage)
    , m_util(util)
    , m_player(player)
    , m_lockedCategories(storage.getLockedCategories(ContentsType::channel))
{
    // The placeholder uses the id "none", which hasChannel() treats as no channel. This lets the
    // rest of the code dereference m_selectedChannel and m_selectedCategory without null checks.
    auto placeholder = std::make_shared<ChannelModel>();
    placeholder->id = u"none"_s;
    m_selectedChannel = placeholder;
    auto noCategory = std::make_shared<CategoryModel>();
    noCategory->id = u"none"_s;
    m_selectedCategory = noCategory;

    const ContentState &state = content.state();
    // Deep selections open the list three rows above them. For example, a selected index of 15
    // gives an initial row of 12. At 10 or less the initial row stays -1.
    if (state.selectedContentIndex > 10)
        m_initialChannelRow = state.selectedContentIndex - 3;
    if (state.selectedCategoryIndex > 10)
        m_initialCategoryRow = state.selectedCategoryIndex - 3;

    connect(&content, &ContentBloc::changed, this, &ChannelsController::refresh);
    m_clockText = TimeFormatter(false).format(QDateTime::currentDateTime());
    connect(&m_clock, &QTimer::timeout, this, &ChannelsController::tick);
    // Ticks every 1000 ms, and the tick re-formats the clock. The text is only re-emitted when the
    // formatted minute text actually differs.
    m_clock.start(1000);
    // Builds the lists at once from the current state, rather than waiting for the first change.
    refresh();
}

ChannelsController::~ChannelsController()
{
    if (m_player) {
        m_player->dispose();
        delete m_player;
    }
}

QObject *ChannelsController::playerObject() const
{
    return m_player;
}

QVariant ChannelsController::selectedChannelValue() const
{
    // The placeholder is nothing to play, and nothing to record as watched.
    return QVariant::fromValue(hasChannel() ? m_selectedChannel : ChannelPtr());
}

QList<ChannelPtr> ChannelsController::shownChannels(const QList<ChannelPtr> &channels,
                                                    const QString &categoryId, const QString &sort,
                                                    const QStringList &watchedIds,
                                                    const QString &search)
{
    // Filtering first keeps the sort to the few channels shown; a stable sort of the
    // kept ones gives the same order as sorting everything.
    QList<ChannelPtr> shown;
    // "recent" and "favorites" are pseudo-categories. They match on the watched ids and the liked
    // flag instead of on categoryId, and both keep catalogue order unless a sort applies.
    if (categoryId == u"recent") {
        const QSet<QString> watched(watchedIds.cbegin(), watchedIds.cend());
        for (const ChannelPtr &channel : channels) {
            if (watched.contains(channel->id))
                shown.append(channel);
        }
    } else if (categoryId == u"favorites") {
        for (const ChannelPtr &channel : channels) {
            if (channel->liked)
                shown.append(channel);
        }
    } else {
        for (const ChannelPtr &channel : channels) {
            if (channel->categoryId == categoryId)
                shown.append(channel);
        }
    }
    if (!search.isEmpty()) {
        const QString needle = search.toLower();
        // The search is a case-insensitive substring match. For example, "news" keeps a channel
        // titled "World NEWS 24".
        shown.removeIf([&needle](const ChannelPtr &channel) {
            return !channel->title.toLower().contains(needle);
        });
    }
    if (sort == u"a-z" || sort == u"z-a") {
        // Each title lower-cased once, not at every comparison.
        QList<std::pair<QString, ChannelPtr>> keyed;
        keyed.reserve(shown.size());
        for (const ChannelPtr &channel : std::as_const(shown))
            keyed.append({channel->title.toLower(), channel});
        const bool ascending = sort == u"a-z";
        // The stable sort keeps equal titles in catalogue order. A descending sort swaps the
        // operands instead of reversing, so ties are still not reordered.
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto &a, const auto &b) {
            return ascending ? a.first < b.first : b.first < a.first;
        });
        // Writes back into the same list, so its size and allocation are reused.
        for (qsizetype i = 0; i < keyed.size(); ++i)
            shown[i] = keyed.at(i).second;
    }
    return shown;
}

QString ChannelsController::getDayStr(const ProgramModel &program)
{
    return UtilRepository::getDayStr(program.startTimestamp);
}

void ChannelsController::refresh()
{
    const ContentState &state = m_content.state();
    // While loading, only the loading flag is published. The lists keep their previous contents
    // until a finished state arrives.
    m_loading = state.status == ContentProcessStatus::LOADING;
    if (m_loading) {
        Q_EMIT listsChanged();
        return;
    }
    QList<CategoryPtr> categories;
    for (const CategoryPtr &category : state.channelCategories) {
        // Locked categories are dropped before indexing. The selected category index therefore
        // counts only the categories that are visible.
        if (!m_lockedCategories.contains(category->id))
            categories.append(category);
    }
    m_selectedCategoryIndex = state.selectedCategoryIndex;
    m_selectedChannelIndex = state.selectedContentIndex;
    if (!categories.isEmpty()) {
        const int index = m_selectedCategoryIndex;
        // An index of -1 means no choice yet, so the third visible category is the default. For
        // example, with [all, recent, favorites, news] the default is favorites, and with two
        // categories it is the first.
        if (index == -1)
            m_selectedCategory = categories.size() >= 3 ? categories.at(2) : categories.first();
        else
            m_selectedCategory =
                index >= 0 && index < categories.size() ? categories.at(index) : categories.first();
    }
    m_categoryModel.setCategories(categories);

    QList<ChannelPtr> channels;
    if (!state.channels.isEmpty()) {
        const QString sort = m_storage.getCoreData(StoreKeys::kSortChannelType);
        // Watched ids are read from storage only for "recent", the one case that needs them.
        const QStringList watched = m_selectedCategory->id == u"recent"
                                        ? m_storage.getWatchedContents(ContentsType::channel)
                                        : QStringList();
        channels =
            shownChannels(state.channels, m_selectedCategory->id, sort, watched, state.searchTitle);
    }
    m_channelModel.setChannels(channels);
    // Only the first build with channels selects one for the preview. Later refreshes leave the
    // preview channel to the user's own actions.
    if (m_isFirstBuild && !channels.isEmpty()) {
        const int index = m_selectedChannelIndex;
        showChannel(index >= 0 && index < channels.size() ? channels.at(index) : channels.first());
    }
    m_isFirstBuild = false;
    Q_EMIT listsChanged();
    // Emitted even when nothing was reset, because the liked mark of the selected record may have
    // flipped in place.
    Q_EMIT channelChanged(); // the favourite mark may have changed in place
}

void ChannelsController::showChannel(const ChannelPtr &channel)
{
    m_selectedChannel = channel;
    // The old channel's guide is cleared at once, so its programmes never show under the new
    // channel while the fetch is pending.
    m_programs.clear();
    m_currentProgram.reset();
    m_programsLoaded = false;
    // Bumping the revision makes views that bind to it re-read the programme list even when its
    // length did not change.
    ++m_programsRevision;
    Q_EMIT channelChanged();
    Q_EMIT programsChanged();
    Q_EMIT currentProgramChanged();
    getPrograms();
}

ProgramPtr ChannelsController::programOnAir(const QList<ProgramPtr> &programs, qint64 now)
{
    for (const ProgramPtr &program : programs) {
        if (!program)
            continue;
        bool startOk = false;
        bool stopOk = false;
        const qint64 start = program->startTimestamp.toLongLong(&startOk);
        const qint64 stop = program->stopTimestamp.toLongLong(&stopOk);
        // The interval is half-open. A programme running from 100 to 200 is on air at 100 and at
        // 199, but not at 200. An entry whose timestamps do not parse as integers is skipped, and
        // the first match wins.
        if (startOk && stopOk && start <= now && now < stop)
            return program;
    }
    return nullptr;
}

QCoro::Task<> ChannelsController::getPrograms()
{
    if (!hasChannel())
        co_return;
    const ChannelPtr channel = m_selectedChannel;
    // Each fetch takes a new number. A reply only counts if no newer fetch started in the meantime
    // and the selected channel is still the same.
    const quint64 request = ++m_guideRequest;
    // The request time is recorded so that refreshGuide() can limit how often the guide is asked
    // for again.
    m_lastGuideRequest = m_now ? m_now() : QDateTime::currentSecsSinceEpoch();
    m_guideInFlight = true;
    QPointer<ChannelsController> self = this;
    const std::optional<ProgramGuide> guide = co_await m_contents.getPrograms(channel->id);
    // Dropped when the user has moved on (or the page is gone).
    if (!self || request != m_guideRequest || channel != m_selectedChannel)
        co_return;
    m_guideInFlight = false;
    if (!guide)
        co_return;
    // A guide with nothing on air is not shown; one asked for again keeps what it had.
    if (guide->current) {
        m_programs = guide->programs;
        // The programmes are also stored on the channel record, which is shared with the lists.
        channel->programs = guide->programs;
    }
    m_currentProgram =
        programOnAir(m_programs, m_now ? m_now() : QDateTime::currentSecsSinceEpoch());
    ++m_programsRevision;
    Q_EMIT programsChanged();
    Q_EMIT currentProgramChanged();
    buildCatchUpRows();
    m_programsLoaded = true;
}

void ChannelsController::tick()
{
    // Always the 12-hour clock here, whatever the time-format setting.
    const QString clock = TimeFormatter(false).format(m_now ? QDateTime::fromSecsSinceEpoch(m_now())
                                                            : QDateTime::currentDateTime());
    if (clock != m_clockText) {
        m_clockText = clock;
        Q_EMIT clockChanged();
    }
    if (!hasChannel())
        return;
    const qint64 now = m_now ? m_now() : QDateTime::currentSecsSinceEpoch();
    // The on-air programme is compared by pointer. A change of programme therefore also fires when
    // the guide was replaced by new records.
    const ProgramPtr onAir = programOnAir(m_programs, now);
    if (onAir != m_currentProgram) {
        setCurrentProgram(onAir);
        // The one that ended may have its archive now, and a short guide ends soon.
        refreshGuide(now);
    } else if (!onAir) {
        // Nothing on air: the short guide ran out (or never came); ask again now and then.
        refreshGuide(now);
    } else {
        Q_EMIT currentProgramChanged(); // its progress
    }
}

void ChannelsController::refreshGuide(qint64 now)
{
    // Asks at most once per 60 seconds, and never while a fetch is pending. For example, with the
    // last request at 1000, a tick at 1059 is skipped and a tick at 1060 asks.
    if (m_guideInFlight || now - m_lastGuideRequest < 60)
        return;
    getPrograms();
}

void ChannelsController::setCurrentProgram(const ProgramPtr &program)
{
    m_currentProgram = program;
    ++m_programsRevision;
    Q_EMIT programsChanged();
    Q_EMIT currentProgramChanged();
    buildCatchUpRows();
}

QString ChannelsController::programTime(const QString &seconds) const
{
    const Result<QString> time = m_util.getProgramTime(seconds);
    return time ? *time : seconds;
}

QVariantMap ChannelsController::currentProgramView() const
{
    if (!m_currentProgram)
        return {};
    const ProgramModel &program = *m_currentProgram;
    const double start = program.startTimestamp.toDouble();
    const double stop = program.stopTimestamp.toDouble();
    // Everything is worked in milliseconds. For example, with start 1000, stop 4600 and now 2800
    // seconds, the fraction is 1,800,000 / 3,600,000 = 0.5. An empty or reversed span gives 0, and
    // qBound keeps the result within 0 to 1.
    const double now = m_now ? double(m_now()) * 1000 : double(QDateTime::currentMSecsSinceEpoch());
    const double span = (stop - start) * 1000;
    const double fraction = span > 0 ? (now - start * 1000) / span : 0;
    return {
        {u"times"_s,
         programTime(program.startTimestamp) + u" - "_s + programTime(program.stopTimestamp)},
        {u"title"_s, UtilRepository::programTitle(program)},
        {u"progress"_s, qBound(0.0, fraction, 1.0)},
    };
}

void ChannelsController::selectCategory(int index)
{
    m_content.selectContent(true, index);
    // A new category shows a new list, so the view is told to scroll back to its top.
    Q_EMIT channelListReset();
}

void ChannelsController::selectChannel(int index)
{
    // Clicking the channel already in the preview opens the full-window player instead of
    // selecting it again.
    if (index == m_selectedChannelIndex) {
        enterFullPlayer();
        return;
    }
    if (index < 0 || index >= channels().size())
        return;
    const ChannelPtr channel = channels().at(index);
    m_content.selectContent(false, index);
    showChannel(channel);
}

void ChannelsController::skip(bool next)
{
    int index = m_content.state().selectedContentIndex;
    if (next) {
        // Next and previous stop at the ends of the list; they do not wrap around.
        if (index + 1 >= channels().size())
            return;
        ++index;
    } else {
        if (index <= 0)
            return;
        --index;
    }
    // The selected row may lie past the end of a list that a search has shortened since.
    if (index < 0 || index >= channels().size())
        return;
    const ChannelPtr channel = channels().at(index);
    m_content.selectContent(false, index);
    showChannel(channel);
    // Only stepping with next or previous records the channel as watched here.
    m_content.watched(ContentsType::channel, channel->id);
}

void ChannelsController::toggleFavorite()
{
    if (!hasChannel())
        return;
    // The new mark is requested from the content state, and nothing local is changed here.
    m_content.liked(ContentsType::channel, m_selectedChannel->id, !m_selectedChannel->liked);
}

void ChannelsController::enterFullPlayer()
{
    // Does nothing while already full-window or without a real channel. Back is disabled while the
    // full player is up.
    if (m_showFullPlayer || !hasChannel())
        return;
    m_canGoBack = false;
    m_showFullPlayer = true;
    Q_EMIT modeChanged();
}

void ChannelsController::leaveFullPlayer()
{
    m_canGoBack = true;
    m_showFullPlayer = false;
    Q_EMIT modeChanged();
}

bool ChannelsController::showCatchUp()
{
    if (m_programs.isEmpty()) {
        m_util.showToast(u"No available programs"_s);
        return false;
    }
    m_catchUpShown = true;
    // Sets the shown flag before building, because buildCatchUpRows() does nothing while the popup
    // is hidden.
    buildCatchUpRows();
    Q_EMIT catchUpRequested();
    return true;
}

void ChannelsController::catchUpShown(bool shown)
{
    m_catchUpShown = shown;
    // Shown again after the catch-up player: the time has moved on since.
    if (shown)
        buildCatchUpRows();
}

void ChannelsController::buildCatchUpRows()
{
    if (!m_catchUpShown)
        return;
    const QString today = UtilRepository::dayText(QDate::currentDate());
    m_catchUpList.clear();
    m_catchUpRows.clear();
    for (const ProgramPtr &program : std::as_const(m_programs)) {
        // Keeps only programmes whose start falls on today's local date. The comparison is between
        // the two day texts.
        if (getDayStr(*program) != today)
            continue;
        m_catchUpList.append(program);
        m_catchUpRows.append(QVariantMap{
            {u"times"_s,
             programTime(program->startTimestamp) + u" - "_s + programTime(program->stopTimestamp)},
            {u"title"_s, UtilRepository::programTitle(*program)},
            {u"hasArchive"_s, program->hasArchive},
            {u"isCurrent"_s, program == m_currentProgram},
        });
    }
    // Hands the filtered list to the content state, so a row index in the popup selects the same
    // programme there.
    m_content.updatePrograms(m_catchUpList);
    Q_EMIT catchUpProgramsChanged();
}

int ChannelsController::catchUpCurrentRow() const
{
    return m_currentProgram ? int(m_catchUpList.indexOf(m_currentProgram)) : -1;
}

void ChannelsController::playCatchUp(int index)
{
    if (index < 0 || index >= m_catchUpList.size())
        return;
    // A programme without an archive cannot be played, so a toast explains why nothing opens.
    if (!m_catchUpList.at(index)->hasArchive) {
        m_util.showToast(u"Unavailable to play the program"_s);
        return;
    }
    m_content.selectProgram(index);
    // The rows stay as they are while the player page is up.
    m_catchUpShown = false;
    openCatchUpPlayerLater(index);
}

QCoro::Task<> ChannelsController::openCatchUpPlayerLater(int)
{
    QPointer<ChannelsController> self = this;
    // Lets the content state take the programme before the player reads it.
    co_await QCoro::sleepFor(50ms);
    // Gives up if the page is gone, or if back is already disabled, for example because the full
    // player or another catch-up page is open.
    if (!self || !m_canGoBack)
        co_return;
    m_canGoBack = false;
    Q_EMIT modeChanged();
    Q_EMIT openCatchUpPlayer(QVariant::fromValue(m_selectedChannel));
}

void ChannelsController::catchUpClosed()
{
    m_canGoBack = true;
    Q_EMIT modeChanged();
}

bool ChannelsController::goBack()
{
    if (!m_canGoBack)
        return false;
    m_canGoBack = false;
    // Resets the category to -1 and clears the search, so the page reopens with the default
    // category and no filter.
    m_content.selectContent(true, -1);
    m_content.clearSearch(true);
    Q_EMIT modeChanged();
    Q_EMIT closeRequested();
    return true;
}
