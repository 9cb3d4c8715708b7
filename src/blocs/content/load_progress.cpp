/*
 * Throttles and formats what the loading views show during a catalogue load. begin() names the new
 * list and clears the old amount. advance() stores the byte count as pending and either shows it
 * at once or arms the single-shot timer for the rest of the interval. showAmount(), reached from
 * both paths, turns the pending count into text and signals only when that text differs. finish()
 * stops the timer and empties every text, so a late timeout finds nothing to show.
 */
#include "blocs/content/load_progress.h"

#include "repositories/util/util_repository.h"

using namespace Qt::StringLiterals;

LoadProgress::LoadProgress(QObject *parent)
    : QObject(parent)
{
    // One deferred redraw at a time: advance() starts the timer only while it is idle.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LoadProgress::showAmount);
}

void LoadProgress::begin(ContentsType kind, bool isCategories, int step, int steps)
{
    m_active = true;
    m_kind = kind;
    m_isCategories = isCategories;
    // Dropping the pending count and stopping the timer keeps bytes of the previous list from
    // appearing under the new list's name.
    m_pending = -1;
    m_timer.stop();
    m_list = listName(kind, isCategories);
    // The step suffix appears only for a load of several steps: step 4 of 6 gives "Movies (4/6)",
    // and a single step gives the bare name.
    if (steps > 1)
        m_list += u" (%1/%2)"_s.arg(step).arg(steps);
    m_amount.clear();
    m_shown.start();
    Q_EMIT changed();
}

void LoadProgress::advance(ContentsType kind, bool isCategories, qint64 bytes, bool whole)
{
    // Counts arrive for the kind and for the categories/items pass separately, so a mismatch on
    // either is not this list's; after finish() everything is ignored.
    if (!m_active || kind != m_kind || isCategories != m_isCategories)
        return;
    m_pending = bytes;
    // The whole size stays on screen while the list is built: it must not wait for a timer
    // that the end of the load may stop first.
    if (whole) {
        m_timer.stop();
        showAmount();
        return;
    }
    // While a deferred redraw waits, newer bytes just overwrite m_pending, so the timeout shows
    // the latest count.
    if (m_timer.isActive())
        return;
    // The first amount of a list shows at once.
    const qint64 waited = m_shown.elapsed();
    // Example: the last amount was shown 30 ms ago, so the timer waits 70 ms; after 120 ms it
    // shows now.
    if (m_amount.isEmpty() || waited >= kIntervalMs)
        showAmount();
    else
        m_timer.start(int(kIntervalMs - waited));
}

void LoadProgress::finish()
{
    m_timer.stop();
    m_pending = -1;
    // Only a load that was under way signals, so a second finish() is silent.
    const bool wasShown = m_active;
    m_active = false;
    m_kind = ContentsType::none;
    m_list.clear();
    m_amount.clear();
    if (wasShown)
        Q_EMIT changed();
}

void LoadProgress::showAmount()
{
    // A timeout after finish(), or one with nothing new pending, does nothing.
    if (!m_active || m_pending < 0)
        return;
    const QString amount = amountText(m_pending);
    m_pending = -1;
    // The interval restarts even when the text comes out the same, as when 1.01 and 1.04 MB both
    // read "1.0 MB".
    m_shown.start();
    if (amount == m_amount)
        return;
    m_amount = amount;
    Q_EMIT changed();
}

QString LoadProgress::text() const
{
    if (!m_active)
        return {};
    QString text = UtilRepository::getText(u"loading"_s, u"Loading"_s) + u' ' + m_list + u'…';
    if (!m_amount.isEmpty())
        text += u' ' + m_amount;
    return text;
}

QString LoadProgress::listName(ContentsType kind, bool isCategories)
{
    switch (kind) {
    case ContentsType::movie:
        return isCategories ? UtilRepository::getText(u"movie_categories"_s, u"Movie Categories"_s)
                            : UtilRepository::getText(u"movies"_s, u"Movies"_s);
    case ContentsType::series:
        return isCategories
                   ? UtilRepository::getText(u"series_categories"_s, u"Series Categories"_s)
                   : UtilRepository::getText(u"series"_s, u"Series"_s);
    case ContentsType::channel:
        return isCategories ? UtilRepository::getText(u"live_categories"_s, u"Live Categories"_s)
                            : UtilRepository::getText(u"live_channels"_s, u"Live Channels"_s);
    case ContentsType::m3u:
        return UtilRepository::getText(u"playlist"_s, u"Playlist"_s);
    default:
        return {};
    }
}

QString LoadProgress::amountText(qint64 bytes)
{
    constexpr qint64 kMega = 1024 * 1024;
    // Kilobytes round up: 1 byte gives (1 + 1023) / 1024 = 1 KB, and 0 bytes gives 0 KB. From
    // 1048576 bytes it switches to one decimal: 13002342 bytes give "12.4 MB".
    if (bytes < kMega)
        return u"%1 KB"_s.arg((bytes + 1023) / 1024);
    return u"%1 MB"_s.arg(double(bytes) / kMega, 0, 'f', 1);
}
