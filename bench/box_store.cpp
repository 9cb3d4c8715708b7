// Box store speed against the raw file operations it cannot avoid, measured in one run
// with a warm page cache (best of several runs each):
//   open:       opening a ~100 MB box   vs reading the file and computing its CRC-32
//   append:     putting one 30 MB value vs write() of the same bytes to a fresh file
//   compaction: one compaction          vs write() + fsync of the same bytes; the write
//               that starts it is shown apart (what the box's thread pays; the copy runs
//               on a worker)
// Prints figures only; targets are ratios of at most 1.5 for open and append.

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "box_store/box.h"
#include "box_store/crc32.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 5;
constexpr int kSmallKeys = 10000;

// A catalogue-like JSON text of about `size` characters.
QString jsonText(qsizetype size, int seed)
{
    QString text;
    text.reserve(size + 256);
    text += u'[';
    for (int i = 0; text.size() < size; ++i) {
        text +=
            u"{\"id\": %1, \"name\": \"Channel %1 – %2\", \"url\": "
            u"\"http://example.invalid/live/%1.m3u8\", "
            "\"group\": \"Group %3\", \"logo\": \"http://example.invalid/logo/%1.png\"},"_s.arg(i)
                .arg(seed)
                .arg(i % 37);
    }
    text += u']';
    return text;
}

double bestOf(const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = qMin(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

void report(const char *name, double ms, double rawMs, const QString &extra = QString())
{
    std::printf("%s: %.1f ms (raw %.1f ms, ratio %.2f)%s\n", name, ms, rawMs, ms / rawMs,
                qPrintable(extra.isEmpty() ? QString() : u" "_s + extra));
}

void writeRaw(const QString &path, const QByteArray &bytes, bool sync)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    qint64 done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    if (sync)
        ::fsync(fd);
    ::close(fd);
}

void buildBox(const QString &folder)
{
    BoxStore store(folder);
    Box *box = *store.open(u"bench"_s);
    const QList<qsizetype> sizes = {30 << 20, 25 << 20, 20 << 20, 15 << 20};
    for (int i = 0; i < sizes.size(); ++i)
        (void)box->put(u"catalogue-%1"_s.arg(i), jsonText(sizes[i], i));
    QList<QPair<QString, QString>> small;
    for (int i = 0; i < kSmallKeys; ++i)
        small.append({u"item-%1"_s.arg(i), jsonText(900, i)});
    (void)box->putAll(small);
}

} // namespace

int main()
{
    QTemporaryDir dir;
    buildBox(dir.path());
    const QString logPath = dir.filePath(u"bench.box"_s);
    const qint64 boxBytes = QFileInfo(logPath).size();
    std::printf("box: %.1f MB, %d small keys\n", double(boxBytes) / (1 << 20), kSmallKeys);

    // (a) Opening against reading the file in one go and checking its CRC.
    const double rawOpen = bestOf([&] {
        QFile file(logPath);
        (void)file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        volatile quint32 crc = boxcrc::crc32(bytes);
        (void)crc;
    });
    const double open = bestOf([&] {
        BoxStore store(dir.path());
        (void)store.open(u"bench"_s);
    });
    report("open", open, rawOpen);
    const double openAndRead = bestOf([&] {
        BoxStore store(dir.path());
        Box *box = *store.open(u"bench"_s);
        qsizetype chars = 0;
        for (const QString &key : box->keys())
            chars += box->get(key).size();
        (void)chars;
    });
    report("open and read every value", openAndRead, rawOpen);

    // (b) Appending one 30 MB value against writing the same bytes.
    BoxStore store(dir.path());
    Box *box = *store.open(u"bench"_s);
    const QString value = jsonText(30 << 20, 99);
    const QByteArray valueBytes = value.toUtf8();
    // Every raw run writes a new file and keeps it, so that, like the growing log, each
    // run needs new page cache pages rather than reusing those of a truncated file.
    int rawFiles = 0;
    auto rawPath = [&] { return dir.filePath(u"raw-%1.bin"_s.arg(rawFiles++)); };
    const double rawAppend = bestOf([&] { writeRaw(rawPath(), valueBytes, false); });
    const double append = bestOf([&] { (void)box->put(u"append"_s, value); });
    report("append", append, rawAppend,
           u"(%1 MB)"_s.arg(valueBytes.size() / double(1 << 20), 0, 'f', 1));

    // (c) One compaction: overwrite a small key until a write starts one; time that write,
    // and the whole compaction until the copy is in place.
    double starting = 0;
    qint64 before = 0;
    QElapsedTimer timer;
    do {
        before = QFileInfo(logPath).size();
        timer.start();
        (void)box->put(u"tick"_s, u"tock"_s);
        starting = double(timer.nsecsElapsed()) / 1e6;
    } while (!box->compacting());
    box->waitForCompaction();
    const double compaction = double(timer.nsecsElapsed()) / 1e6;
    std::printf("write starting a compaction: %.2f ms\n", starting);
    const qint64 after = QFileInfo(logPath).size();
    const QByteArray compacted = [&] {
        QFile file(logPath);
        (void)file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    const double rawCompaction = bestOf([&] { writeRaw(rawPath(), compacted, true); });
    report("compaction", compaction, rawCompaction,
           u"(%1 MB log to %2 MB)"_s.arg(before / double(1 << 20), 0, 'f', 1)
               .arg(after / double(1 << 20), 0, 'f', 1));
    return 0;
}
