// The search page's keystroke: from a new query to the rows a grid would draw, over a
// generated catalogue of 150,000 titles (100,000 movies, 20,000 series, 30,000 channels)
// and over all of them in one list. A keystroke is SearchResultListModel::setQuery() plus
// what the grid reads at the reset: the row count and the three roles of the visible cards.
// Beside each figure: the plain rule (every title lower-cased and searched) over the same
// list, and the aim of one frame (16 ms).

#include <algorithm>
#include <functional>
#include <random>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "views/search/search_results.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kFrameMs = 16.0;
// Cards a 1280×720 window shows at once, and a few rows more a full screen shows.
constexpr int kVisibleCards = 42;

const QStringList kWords{
    u"Night"_s,   u"Storm"_s,    u"Red"_s,    u"River"_s,  u"Last"_s,   u"King"_s,   u"Love"_s,
    u"City"_s,    u"Dark"_s,     u"Moon"_s,   u"Star"_s,   u"War"_s,    u"Blue"_s,   u"House"_s,
    u"Secret"_s,  u"Dream"_s,    u"Fire"_s,   u"Ice"_s,    u"Road"_s,   u"Home"_s,   u"Black"_s,
    u"Summer"_s,  u"Winter"_s,   u"Ghost"_s,  u"Island"_s, u"Shadow"_s, u"Hunter"_s, u"Queen"_s,
    u"Empire"_s,  u"Lost"_s,     u"Golden"_s, u"Silent"_s, u"Wild"_s,   u"Broken"_s, u"Edge"_s,
    u"Heart"_s,   u"Mountain"_s, u"Ocean"_s,  u"Paris"_s,  u"Tokyo"_s,  u"Berlin"_s, u"Journey"_s,
    u"Édition"_s, u"Cœur"_s,     u"Zürich"_s, u"Мир"_s,    u"Noël"_s,   u"Amor"_s};

QString title(std::mt19937_64 &random, qsizetype i)
{
    std::uniform_int_distribution<int> count(1, 4);
    std::uniform_int_distribution<qsizetype> word(0, kWords.size() - 1);
    QString text;
    const int words = count(random);
    for (int w = 0; w < words; ++w) {
        if (w > 0)
            text += u' ';
        text += kWords.at(word(random));
    }
    // Years and part numbers, as provider titles have them.
    if (i % 3 == 0)
        text += u" ("_s + QString::number(1960 + i % 64) + u')';
    else if (i % 7 == 0)
        text += u' ' + QString::number(i % 9 + 2);
    return text;
}

QList<ContentPtr> contents(qsizetype size, quint64 seed)
{
    std::mt19937_64 random(seed);
    QList<ContentPtr> list;
    list.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        auto record = std::make_shared<ContentModel>();
        record->id = QString::number(i);
        record->title = title(random, i);
        record->icon = "http://img.example/p/" + QByteArray::number(i) + ".jpg";
        list.append(record);
    }
    return list;
}

QList<ChannelPtr> channels(qsizetype size, quint64 seed)
{
    std::mt19937_64 random(seed);
    QList<ChannelPtr> list;
    list.reserve(size);
    for (qsizetype i = 0; i < size; ++i) {
        auto record = std::make_shared<ChannelModel>();
        record->id = QString::number(i);
        record->title = u"CH "_s + title(random, i) + (i % 2 ? u" ᴴᴰ"_s : u" FHD"_s);
        record->icon = "http://img.example/l/" + QByteArray::number(i) + ".png";
        list.append(record);
    }
    return list;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

// Median and worst of `runs` timings of `step`, each after `before`.
struct Timing
{
    double median = 0;
    double worst = 0;
};
Timing timed(int runs, const std::function<void()> &before, const std::function<void()> &step)
{
    QList<qint64> times;
    for (int i = 0; i < runs; ++i) {
        before();
        QElapsedTimer clock;
        clock.start();
        step();
        times.append(clock.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return {ms(times.at(times.size() / 2)), ms(times.constLast())};
}

// What the grid does at a reset: counts the rows and reads the visible cards.
void readLikeAGrid(const SearchResultListModel &model)
{
    const int rows = std::min(model.rowCount(), kVisibleCards);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row);
        for (const int role :
             {int(SearchResultListModel::TitleRole), int(SearchResultListModel::IconRole),
              int(SearchResultListModel::RecordRole)})
            (void)model.data(index, role);
    }
}

template<typename Ptr>
double plainRule(const QList<Ptr> &list, const QString &query)
{
    return timed(
               5, [] {},
               [&] {
                   const QString lowered = query.toLower();
                   qsizetype hits = 0;
                   for (const Ptr &record : list)
                       hits += record->title.toLower().contains(lowered);
                   (void)hits;
               })
        .median;
}

// `fresh`: the same query searched over the whole list, without the hits of the query
// before it; `plain`: the plain rule. Zero leaves a reference out.
void line(const char *what, const QString &query, const Timing &timing, qsizetype hits,
          double fresh, double plain)
{
    std::printf("  %-22s %-10s %6.2f ms (worst %6.2f)%s [%6lld hits]", what,
                qPrintable(u'"' + query + u'"'), timing.median, timing.worst,
                timing.worst <= kFrameMs ? "     " : " OVER", qlonglong(hits));
    if (fresh > 0)
        std::printf("  whole list %5.2f ms", fresh);
    if (plain > 0)
        std::printf("  plain rule %6.2f ms", plain);
    std::printf("\n");
}

template<typename Ptr>
void keystrokes(const char *name, const QList<Ptr> &list)
{
    constexpr int kRuns = 21;
    std::printf("\n%s: %lld titles (median of %d, worst; aim %.0f ms a keystroke)\n", name,
                qlonglong(list.size()), kRuns, kFrameMs);
    SearchResultListModel model;
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                     [&model] { readLikeAGrid(model); });
    model.setCatalogue(list);
    {
        // The page starts indexing on a worker when it opens; a letter typed at once waits.
        QElapsedTimer clock;
        clock.start();
        model.prepare();
        const double started = ms(clock.nsecsElapsed());
        clock.restart();
        model.setQuery(u"a"_s);
        const double firstKey = ms(clock.nsecsElapsed());
        model.setQuery(QString());
        // A letter typed once the page's opening has played (150 ms).
        SearchResultListModel later;
        later.setCatalogue(list);
        later.prepare();
        QThread::msleep(150);
        clock.restart();
        later.setQuery(u"a"_s);
        const double laterKey = ms(clock.nsecsElapsed());
        // The same index built on this thread, for reference.
        SearchResultListModel alone;
        alone.setCatalogue(list);
        clock.restart();
        alone.setQuery(u"a"_s);
        std::printf("  page opens: indexing started in %.2f ms; \"a\" typed at once %.2f ms,"
                    " 150 ms later %.2f ms (index built on this thread: %.2f ms)\n",
                    started, firstKey, laterKey, ms(clock.nsecsElapsed()));
    }
    const auto fresh = [&](const QString &query) {
        return timed(
                   kRuns, [&] { model.setQuery(QString()); }, [&] { model.setQuery(query); })
            .median;
    };
    const auto hitsOf = [&](const QString &query) {
        model.setQuery(query);
        return model.hits().size();
    };

    // The first letter, from the empty box.
    for (const QString &letter : {u"a"_s, u"e"_s, u"S"_s, u"x"_s, u"é"_s}) {
        const Timing t = timed(
            kRuns, [&] { model.setQuery(QString()); }, [&] { model.setQuery(letter); });
        line("first letter", letter, t, hitsOf(letter), 0, plainRule(list, letter));
    }
    // Each further letter of "storm", and of a text found nowhere.
    for (const QString &word : {u"storm"_s, u"night r"_s, u"qqqq"_s}) {
        for (qsizetype n = 2; n <= word.size(); ++n) {
            const QString shorter = word.first(n - 1);
            const QString longer = word.first(n);
            const Timing t = timed(
                kRuns, [&] { model.setQuery(shorter); }, [&] { model.setQuery(longer); });
            line("one letter more", longer, t, hitsOf(longer), fresh(longer),
                 plainRule(list, longer));
        }
    }
    // A letter deleted: the shorter query was typed on the way.
    for (const QString &word : {u"storm"_s, u"s"_s}) {
        const QString shorter = word.chopped(1);
        const Timing t = timed(
            kRuns, [&] { model.setQuery(word); }, [&] { model.setQuery(shorter); });
        line("one letter deleted", shorter, t, hitsOf(shorter),
             shorter.isEmpty() ? 0 : fresh(shorter), 0);
    }
    // A letter deleted from a query pasted whole: nothing kept on the way.
    {
        const QString pasted = u"night r"_s;
        const QString shorter = pasted.chopped(1);
        const Timing t = timed(
            kRuns,
            [&] {
                model.setQuery(QString());
                model.setQuery(pasted);
            },
            [&] { model.setQuery(shorter); });
        line("deleted after a paste", shorter, t, hitsOf(shorter), 0, plainRule(list, shorter));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QList<ContentPtr> movies = contents(100000, 1);
    const QList<ContentPtr> series = contents(20000, 2);
    const QList<ChannelPtr> live = channels(30000, 3);
    QList<ContentPtr> everything = movies + series;
    for (const ChannelPtr &channel : live) {
        auto record = std::make_shared<ContentModel>();
        record->title = channel->title;
        record->icon = channel->icon;
        everything.append(record);
    }

    std::printf("search keystroke: query set, hits found, rows reset, %d visible cards read\n",
                kVisibleCards);
    keystrokes("all 150,000 titles in one list", everything);
    keystrokes("movies", movies);
    keystrokes("series", series);
    keystrokes("channels", live);
    return 0;
}
