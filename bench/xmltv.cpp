// The XMLTV guide of an M3U playlist: a generated guide of 5,000 channels over 8 days (about
// 2 million programmes, some 300 MB of XML, served as gzip), read and stored for a playlist
// of the same 5,000 channels. Each figure next to its reference from the same run:
//   reference: inflate the same gzip bytes and count "<programme" in them, one thread
//   whole load through ContentRepository::loadM3uGuide from a local server (a process of
//     its own, this program run with --serve): download, read on a worker, stored, mapped;
//     with the longest gap between ticks of a 5 ms timer on the event loop (target < 50 ms)
//     and the peak resident memory during it  vs  what the kept programmes take stored
//   read + store on a worker alone, without the download: reading, sorting and writing
//   opening the stored guide (every byte checked), and one channel's guide from it through
//     getPrograms() (median and worst over 1,000 channels; target < 1 ms)
// The generated guide is cached beside the program (xmltv-cache/), as it takes a while.
// Usage: bench_xmltv [channels days]

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include "bench_util.h"
#include "catalogue/xmltv/guide_builder.h"
#include "catalogue/xmltv/guide_file.h"
#include "repositories/content/content_repository.h"
#include "repositories/register_services.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"

using namespace Qt::StringLiterals;

namespace {

const QDateTime kGuideStart(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);

QByteArray channelKey(int channel)
{
    return "ch" + QByteArray::number(channel).rightJustified(5, '0') + ".tv";
}

// Programmes of 15 to 45 minutes (about 48 a day), titles and short descriptions that vary.
bool generate(const QString &path, int channels, int days)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString temporary = path + u".part"_s;
    gzFile out = gzopen(QFile::encodeName(temporary).constData(), "wb6");
    if (!out)
        return false;
    QByteArray chunk = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv generator-info-name=\"bench\">\n";
    for (int c = 0; c < channels; ++c)
        chunk += "<channel id=\"" + channelKey(c) + "\"><display-name lang=\"en\">Channel " +
                 QByteArray::number(c) + "</display-name><icon src=\"http://logos.example/" +
                 QByteArray::number(c) + ".png\"/></channel>\n";
    const qint64 begin = kGuideStart.toSecsSinceEpoch();
    const qint64 end = begin + qint64(days) * 86400;
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const auto stamp = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                   .toString(u"yyyyMMddHHmmss"_s)
                   .toLatin1() +
               " +0000";
    };
    for (int c = 0; c < channels; ++c) {
        for (qint64 at = begin; at < end;) {
            const qint64 stop = at + 900 * (1 + qint64(next() % 3));
            const quint32 show = next() % 5000;
            chunk += "<programme start=\"" + stamp(at) + "\" stop=\"" + stamp(stop) +
                     "\" channel=\"" + channelKey(c) + "\"><title lang=\"en\">Show " +
                     QByteArray::number(show) + "</title><desc lang=\"en\">Episode " +
                     QByteArray::number(next() % 300) + " of show " + QByteArray::number(show) +
                     "</desc></programme>\n";
            at = stop;
        }
        if (chunk.size() > 4 * 1024 * 1024) {
            gzwrite(out, chunk.constData(), unsigned(chunk.size()));
            chunk.clear();
        }
    }
    chunk += "</tv>\n";
    gzwrite(out, chunk.constData(), unsigned(chunk.size()));
    gzclose(out);
    QFile::remove(path);
    return QFile::rename(temporary, path);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reference: inflate and count "<programme", nothing else. Gives the XML size too.
std::pair<qint64, qint64> inflateAndScan(const QByteArray &gz)
{
    z_stream stream{};
    inflateInit2(&stream, 16 + MAX_WBITS);
    QByteArray out(256 * 1024 + 16, '\0');
    const QByteArrayView needle("<programme");
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(gz.constData()));
    stream.avail_in = uInt(gz.size());
    qint64 count = 0;
    qint64 bytes = 0;
    qsizetype carry = 0; // bytes kept from the last piece, so that no match is cut in two
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + carry);
        stream.avail_out = uInt(out.size() - carry);
        status = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = out.size() - carry - qsizetype(stream.avail_out);
        bytes += produced;
        const QByteArrayView view(out.constData(), carry + produced);
        for (qsizetype at = view.indexOf(needle); at >= 0; at = view.indexOf(needle, at + 1))
            ++count;
        carry = std::min<qsizetype>(needle.size() - 1, view.size());
        std::memmove(out.data(), view.data() + view.size() - carry, size_t(carry));
    }
    inflateEnd(&stream);
    return {count, bytes};
}

// The peak resident memory from here on: the kernel's mark is reset to what is resident now.
void resetPeak()
{
    malloc_trim(0);
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QList<ChannelPtr> playlistChannels(int channels)
{
    QList<ChannelPtr> list;
    for (int c = 0; c < channels; ++c) {
        auto channel = std::make_shared<ChannelModel>();
        channel->id = QString::number(100000 + c);
        channel->title = u"CHANNEL "_s + QString::number(c);
        // Four in five by tvg-id, the others by their name; every tenth has an archive.
        if (c % 5 != 0 || c % 10 == 0) {
            auto extras = std::make_shared<StreamExtras>();
            if (c % 5 != 0)
                extras->tvgId = channelKey(c);
            if (c % 10 == 0)
                extras->catchUp = {CatchUpType::Default, 3, "http://a/{utc}"};
            channel->extras = extras;
        }
        list.append(channel);
    }
    return list;
}

int serve(const QString &path)
{
    const QByteArray body = readFile(path);
    QHttpServer server;
    server.route(u"/guide.xml"_s, [&body] { return QHttpServerResponse("text/xml", body); });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    std::printf("%u\n", unsigned(port));
    std::fflush(stdout);
    return port == 0 ? 1 : QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == u"--serve")
        return serve(args[2]);
    const int channels = args.size() > 2 ? args[1].toInt() : 5000;
    const int days = args.size() > 2 ? args[2].toInt() : 8;

    const QString cache = QCoreApplication::applicationDirPath() +
                          u"/xmltv-cache/guide-%1x%2.xml.gz"_s.arg(channels).arg(days);
    if (!QFile::exists(cache)) {
        std::printf("generating %s ...\n", qPrintable(cache));
        if (!generate(cache, channels, days))
            return 1;
    }
    QByteArray gz = readFile(cache);

    // Reference, best of two.
    qint64 reference = std::numeric_limits<qint64>::max();
    std::pair<qint64, qint64> scanned;
    for (int run = 0; run < 2; ++run) {
        QElapsedTimer timer;
        timer.start();
        scanned = inflateAndScan(gz);
        reference = std::min(reference, timer.nsecsElapsed());
    }
    std::printf("guide: %d channels, %d days, %lld programmes, %.1f MB of XML, %.1f MB gzip\n",
                channels, days, qlonglong(scanned.first), double(scanned.second) / 1e6,
                double(gz.size()) / 1e6);
    std::printf("reference (inflate + count \"<programme\", one thread): %8.1f ms\n",
                ms(reference));

    // The whole load through the repository, from a server in a process of its own.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {u"--serve"_s, cache});
    quint16 port = 0;
    while (port == 0 && server.waitForReadyRead(60000)) {
        if (server.canReadLine())
            port = quint16(server.readLine().trimmed().toUInt());
    }
    if (port == 0)
        return 1;
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + "/guide.xml";
    gz = QByteArray(); // the loads below read what the server sends

    QTemporaryDir dir;
    QCoro::waitFor(setUpServices());
    auto &storage = service<StorageRepository>();
    storage.initBoxStore(dir.path());
    if (!storage.initCoreStorage() || !storage.initDataStroage(u"bench"_s))
        return 1;
    appGlobals().isM3u = true;
    ContentRepository repository(storage, service<UtilRepository>());
    // "Now" on the guide's second day: everything from its first day on is kept.
    repository.setClock([] { return kGuideStart.addDays(1).addSecs(12 * 3600).toLocalTime(); });
    QList<ChannelPtr> list = playlistChannels(channels);

    resetPeak();
    const qint64 before = residentKiB();
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    ticker.start();
    sinceTick.start();
    QElapsedTimer timer;
    timer.start();
    const M3uGuideReport report = QCoro::waitFor(repository.loadM3uGuide({url}, {}, list));
    const qint64 loadTime = timer.nsecsElapsed();
    longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
    ticker.stop();
    const qint64 peak = residentKiB("VmHWM:");
    const QString path = ContentRepository::m3uGuidePath(storage, u"bench"_s);
    const qint64 stored = QFileInfo(path).size();
    std::printf("whole load (download, read, store, map):            %8.1f ms   %.2f x reference"
                "   [%lld channels, %lld programmes]\n",
                ms(loadTime), double(loadTime) / double(reference), qlonglong(report.channels),
                qlonglong(report.programmes));
    std::printf("longest gap of the event loop (5 ms timer):         %8.1f ms   (target < 50)\n",
                ms(longestGap));
    std::printf("peak resident during the load: %.1f MB above the %.1f MB before it (the %.1f MB "
                "gzip body included); the stored guide: %.1f MB; ratio %.2f (aim < 1.5)\n",
                double(peak - before) * 1024 / 1e6, double(before) * 1024 / 1e6,
                double(QFileInfo(cache).size()) / 1e6, double(stored) / 1e6,
                double(peak - before) * 1024 / double(stored));
    server.kill();
    server.waitForFinished();

    // Read and store alone, on a worker as the load does.
    {
        const QByteArray body = readFile(cache);
        resetPeak();
        const qint64 start = residentKiB();
        QElapsedTimer phase;
        phase.start();
        GuideBuilder builder(GuideTarget::fromChannels(list), kGuideStart.toSecsSinceEpoch());
        QtConcurrent::run([&] { builder.readDocument(body); }).waitForFinished();
        const qint64 readTime = phase.nsecsElapsed();
        phase.restart();
        BuiltGuide built = builder.take();
        const quint64 kept = built.memoryBytes();
        const QString copy = dir.filePath(u"copy.guide"_s);
        writeGuideFile(copy, built, 0, 0);
        const qint64 storeTime = phase.nsecsElapsed();
        const qint64 top = residentKiB("VmHWM:");
        std::printf("read on a worker: %8.1f ms (%.2f x reference); sort + write: %6.1f ms; kept "
                    "in memory %.1f MB; peak %.1f MB above the start, the gzip body already "
                    "in; ratio to the stored guide %.2f\n",
                    ms(readTime), double(readTime) / double(reference), ms(storeTime),
                    double(kept) / 1e6, double(top - start) * 1024 / 1e6,
                    double(top - start) * 1024 / double(QFileInfo(path).size()));
    }

    // Opening the stored guide, and channels' guides from it.
    QElapsedTimer opening;
    opening.start();
    const GuideFilePtr guide = GuideFile::open(path);
    const qint64 openTime = opening.nsecsElapsed();
    if (!guide)
        return 1;
    std::printf("opening the stored guide (%lld bytes checked):     %8.1f ms\n",
                qlonglong(guide->fileBytes()), ms(openTime));
    QList<qint64> times;
    qsizetype programmes = 0;
    // As a screen awaits it: the answer is there without a turn of the event loop.
    const auto lookups = [&]() -> QCoro::Task<> {
        for (int i = 0; i < 1000; ++i) {
            const QString id = list.at((i * 7919) % list.size())->id;
            QElapsedTimer one;
            one.start();
            const auto programs = co_await repository.getPrograms(id);
            times.append(one.nsecsElapsed());
            programmes += programs ? programs->programs.size() : 0;
        }
    };
    QCoro::waitFor(lookups());
    std::sort(times.begin(), times.end());
    std::printf("one channel's guide through getPrograms(): median %.3f ms, worst %.3f ms "
                "(target < 1)  [%.0f programmes each]\n",
                ms(times.at(times.size() / 2)), ms(times.last()), double(programmes) / 1000);
    return 0;
}
