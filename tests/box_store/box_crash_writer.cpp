// Helper process of the box store tests.
//   box_crash_writer write FOLDER NAME FIRST COUNT
//       opens the box, prints "ready", then writes operations FIRST.. of the crash
//       sequence until killed (or COUNT are done: prints "done").
//   box_crash_writer hold FOLDER NAME
//       opens the box, prints "ready" and keeps it open until its input closes.

#include <cstdio>

#include <QList>
#include <QString>

#include "box_store/box.h"
#include "crash_sequence.h"

namespace {

int fail(const QString &what)
{
    std::fprintf(stderr, "box_crash_writer: %s\n", qPrintable(what));
    return 3;
}

int writeSequence(Box *box, qint64 first, qint64 count)
{
    const qint64 end = first + count;
    for (qint64 i = first; i < end;) {
        if (crashBatchStarts(i) && i + kCrashBatchSize <= end) {
            QList<QPair<QString, QString>> pairs;
            for (qint64 k = 0; k < kCrashBatchSize; ++k) {
                const CrashOp op = crashOp(i + k);
                pairs.append({op.key, op.value});
            }
            if (auto done = box->putAll(pairs); !done)
                return fail(done.error().message);
            i += kCrashBatchSize;
            continue;
        }
        const CrashOp op = crashOp(i);
        auto done = op.removal ? box->remove(op.key) : box->put(op.key, op.value);
        if (!done)
            return fail(done.error().message);
        ++i;
    }
    std::puts("done");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc < 4 || (mode == u"write"_s && argc != 6))
        return fail(u"usage: box_crash_writer write FOLDER NAME FIRST COUNT | hold FOLDER NAME"_s);
    BoxStore store(QString::fromLocal8Bit(argv[2]));
    auto box = store.open(QString::fromLocal8Bit(argv[3]));
    if (!box)
        return fail(box.error().message);
    std::puts("ready");
    std::fflush(stdout);
    if (mode == u"hold"_s) {
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    return writeSequence(*box, QByteArray(argv[4]).toLongLong(), QByteArray(argv[5]).toLongLong());
}
