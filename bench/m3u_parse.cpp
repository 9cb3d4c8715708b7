// M3U playlist text → catalogue records, against one memchr pass counting the lines of the
// same bytes (the least any parser must do), measured in the same run on generated
// provider-shaped playlists of 10k, 100k and 500k entries (best of several runs each).
// Also: resident memory with the 500k catalogue loaded, the longest gap of a 5 ms timer on
// the event loop while the parse runs on a worker, and one 50 MB line without a line end.
// Targets: parse at most 4x the memchr pass; 500k entries under 0.3 s.
// The first parse in a fresh process is reported apart: on the VMs we measured, memory that
// the process touches for the first time costs more than the parse itself (about 5 ms per MiB,
// in the hypervisor, and not faster from two threads). So is a parse on a worker thread while
// the previous catalogue is still loaded, which is how the program reloads a playlist.
//
// Also the whole load of the largest playlist from the cache, as the program loads it at
// start: the cached text read from the box, checked and decoded, and parsed, all on workers,
// with the longest gap of the event loop meanwhile. Target: under 0.3 s warm.
//
// Usage: bench_m3u_parse [entries...]   (default: 10000 100000 500000)

#include <cstdio>
#include <cstring>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include "box_store/box.h"
#include "catalogue/list_loader.h"
#include "catalogue/m3u_parser.h"
#include "catalogue/xtream_json.h"
#include "gen/m3u_gen.h"

namespace {

// What the program passes to parseM3u on a machine of two cores or more.
constexpr int kShares = 2;

double bestOf(int runs, const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = qMin(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

qsizetype countLines(const QByteArray &text)
{
    qsizetype lines = 0;
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p < end) {
        const void *found = std::memchr(p, '\n', size_t(end - p));
        ++lines;
        if (!found)
            break;
        p = static_cast<const char *>(found) + 1;
    }
    return lines;
}

// VmRSS / VmHWM of this process in MiB.
double statusMiB(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Parses on a worker while a 5 ms timer ticks here; gives the longest gap between ticks.
double longestTickGap(const QByteArray &text)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    QFutureWatcher<M3uCatalogue> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    timer.start();
    watcher.setFuture(QtConcurrent::run(parseM3u, text, M3uMarks(), M3uTexts(), kShares));
    loop.exec();
    // The result is destroyed here, on this thread, as a loader would drop an old catalogue.
    return double(longest) / 1e6;
}

// Ticks a 5 ms timer while `work` runs on the event loop; gives the longest gap.
class TickGaps
{
public:
    TickGaps()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = qMax(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    double longestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The playlist's whole load from the cache of a box: ms, and the longest loop gap.
struct CacheLoad
{
    double ms = 0;
    double gapMs = 0;
    qsizetype items = 0;
};

CacheLoad loadFromCache(ListLoader &loader, Box &box, const QString &key)
{
    M3uLoad playlist;
    playlist.saved.status = SavedData::Status::Cached;
    playlist.saved.key = key;
    playlist.saved.reader = box.bytesReader(key);
    playlist.box = &box;
    CacheLoad load;
    TickGaps gaps;
    QElapsedTimer timer;
    timer.start();
    std::optional<M3uCatalogue> catalogue = QCoro::waitFor(loader.loadM3u(std::move(playlist)));
    load.ms = double(timer.nsecsElapsed()) / 1e6;
    load.gapMs = gaps.longestMs();
    if (catalogue)
        load.items = catalogue->channels.size() + catalogue->movies.size() + catalogue->episods;
    return load;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<qsizetype> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty())
        sizes = {10'000, 100'000, 500'000};

    // First, in a fresh process: the largest playlist parsed once on a heap that has never
    // held a catalogue (as in the program, which parses once per start), with the resident
    // memory before and after.
    const qsizetype largest = sizes.last();
    {
        QByteArray text = generateM3u(largest);
        const double textRss = statusMiB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        M3uCatalogue catalogue = parseM3u(text, {}, {}, kShares);
        const double firstMs = double(timer.nsecsElapsed()) / 1e6;
        const double withBoth = statusMiB("VmRSS");
        const double textMiB = double(text.size()) / (1024.0 * 1024.0);
        text = QByteArray();
        const double recordsOnly = statusMiB("VmRSS");
        std::printf("%lld entries, first parse on a fresh heap: %.1f ms\n",
                    static_cast<long long>(largest), firstMs);
        std::printf("memory, %lld entries: text %.0f MiB; RSS with the text %.0f MiB, with text "
                    "and records %.0f MiB, records after the text is dropped %.0f MiB; "
                    "peak (VmHWM) %.0f MiB\n",
                    static_cast<long long>(largest), textMiB, textRss, withBoth, recordsOnly,
                    statusMiB("VmHWM"));
    }

    // Then best-of runs, on a heap that already served a catalogue.
    for (const qsizetype entries : sizes) {
        QByteArray text = generateM3u(entries);
        qsizetype lines = 0;
        const double memchrMs = bestOf(5, [&] { lines = countLines(text); });
        qsizetype items = 0;
        double parseMs = 1e300;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            M3uCatalogue catalogue = parseM3u(text, {}, {}, kShares);
            parseMs = qMin(parseMs, double(timer.nsecsElapsed()) / 1e6);
            items = catalogue.channels.size() + catalogue.movies.size() + catalogue.episods;
            // Dropping half a million records takes a while too; that is not the parse.
        }
        std::printf("%lld entries (%.1f MB, %lld lines): parse %.1f ms, memchr line count %.1f ms,"
                    " ratio %.2f; %lld items\n",
                    static_cast<long long>(entries), double(text.size()) / 1e6,
                    static_cast<long long>(lines), parseMs, memchrMs, parseMs / memchrMs,
                    static_cast<long long>(items));
    }

    // One share against two on two threads, over the same text.
    {
        const QByteArray text = generateM3u(largest);
        double oneMs = 1e300;
        double twoMs = 1e300;
        for (int run = 0; run < 5; ++run) {
            for (const int shares : {1, 2}) {
                QElapsedTimer timer;
                timer.start();
                M3uCatalogue catalogue = parseM3u(text, {}, {}, shares);
                double &best = shares == 1 ? oneMs : twoMs;
                best = qMin(best, double(timer.nsecsElapsed()) / 1e6);
            }
        }
        std::printf("%lld entries in shares: one thread %.1f ms, two threads %.1f ms\n",
                    static_cast<long long>(largest), oneMs, twoMs);
    }

    // As the program reloads a playlist: on a worker thread, while the previous catalogue is
    // still loaded, so that the new records go into memory the process has not used yet.
    {
        const QByteArray text = generateM3u(largest);
        M3uCatalogue previous = parseM3u(text, {}, {}, kShares);
        double workerMs = 1e300;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            M3uCatalogue next =
                QtConcurrent::run(parseM3u, text, M3uMarks(), M3uTexts(), kShares).result();
            workerMs = qMin(workerMs, double(timer.nsecsElapsed()) / 1e6);
            previous = std::move(next);
        }
        std::printf("%lld entries on a worker with the previous catalogue loaded: parse %.1f ms\n",
                    static_cast<long long>(largest), workerMs);
    }

    {
        const QByteArray text = generateM3u(largest);
        std::printf("event loop while a worker parses %lld entries: longest gap of a 5 ms timer "
                    "%.1f ms (target under 50 ms)\n",
                    static_cast<long long>(largest), longestTickGap(text));
    }

    {
        QTemporaryDir folder;
        BoxStore store(folder.path());
        auto box = store.open(QStringLiteral("vantri-bench"));
        if (!box) {
            std::printf("cache load: the box does not open\n");
            return 1;
        }
        const QString key = QStringLiteral("saved-m3u-data");
        (void)(*box)->putBytes(key, XtreamJson::encodeString(generateM3u(largest)));
        ListLoader loader(HttpLimits{});
        std::printf("%lld entries from the cache (%.1f MB in the box) to records, as at start:\n",
                    static_cast<long long>(largest), double((*box)->bytesReader(key).size()) / 1e6);
        double best = 1e300;
        for (int run = 0; run < 3; ++run) {
            // As between two starts: the previous load's memory is back with the system.
            QCoro::waitFor(loader.memoryReturned());
            const CacheLoad load = loadFromCache(loader, **box, key);
            best = qMin(best, load.ms);
            std::printf("  run %d: %.1f ms, longest gap of a 5 ms timer %.1f ms, %lld items\n",
                        run + 1, load.ms, load.gapMs, static_cast<long long>(load.items));
        }
        std::printf("  best %.1f ms (target under 300 ms warm; the fastest npm parser needs about "
                    "5.9 s for this file, so 20x is 295 ms)\n",
                    best);
    }

    {
        QByteArray line = "#EXTM3U\n#EXTINF:-1 tvg-name=\"";
        line += QByteArray(50 * 1024 * 1024, 'x');
        qsizetype lines = 0;
        const double memchrMs = bestOf(3, [&] { lines = countLines(line); });
        qsizetype skipped = 0;
        const double parseMs =
            bestOf(3, [&] { skipped = parseM3u(line, {}, {}, kShares).skipped.size(); });
        std::printf("one 50 MB line without a line end: parse %.1f ms (memchr %.1f ms), %lld "
                    "skipped\n",
                    parseMs, memchrMs, static_cast<long long>(skipped));
    }
    return 0;
}
