// Nothing is lost in a crash: a writer process is killed with SIGKILL at random moments,
// during appends and during compactions, again and again on the same box. Each time the
// box must open and hold exactly the state after some prefix of the known sequence, and
// the next writer carries on from there.

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "box_store/box.h"
#include "crash_sequence.h"

using namespace Qt::StringLiterals;

namespace {

// The expected contents after operations [0, position): each key's value and the index of
// the operation that wrote it last (which fixes the order of keys()).
class Model
{
public:
    qint64 position() const { return m_position; }

    void step()
    {
        const CrashOp op = crashOp(m_position);
        if (op.removal)
            m_values.remove(op.key);
        else
            m_values.insert(op.key, {op.value, m_position});
        ++m_position;
    }

    bool matches(const Box &box) const
    {
        const QStringList keys = box.keys();
        if (keys.size() != m_values.size())
            return false;
        qint64 last = -1;
        for (const QString &key : keys) {
            const auto it = m_values.find(key);
            if (it == m_values.end() || it->second <= last || box.get(key) != it->first)
                return false;
            last = it->second;
        }
        return true;
    }

private:
    QHash<QString, std::pair<QString, qint64>> m_values;
    qint64 m_position = 0;
};

constexpr int kRounds = 40;
constexpr qint64 kOpsPerRound = 200000;
constexpr qint64 kTimeBudgetMs = 60000;

} // namespace

class TestBoxCrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWriterLosesNothing();
};

void TestBoxCrash::killedWriterLosesNothing()
{
    QTemporaryDir dir;
    const QString name = u"crash-box"_s;
    const QString copyPath = dir.filePath(BoxStore::fileStem(name) + u".box-compact"_s);
    Model model;
    QRandomGenerator random(20240611);
    QElapsedTimer clock;
    clock.start();
    int rounds = 0;
    int killedInCompaction = 0;

    for (; rounds < kRounds && clock.elapsed() < kTimeBudgetMs; ++rounds) {
        const qint64 first = model.position();
        QProcess writer;
        writer.start(
            QStringLiteral(BOX_CRASH_WRITER),
            {u"write"_s, dir.path(), name, QString::number(first), QString::number(kOpsPerRound)});
        QVERIFY(writer.waitForReadyRead(10000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
        QThread::usleep(random.bounded(500, 40000));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit ||
                     writer.readAllStandardOutput().contains("done"),
                 writer.readAllStandardError().constData());
        if (QFile::exists(copyPath))
            ++killedInCompaction;

        BoxStore store(dir.path());
        auto box = store.open(name);
        QVERIFY2(box.ok(), qPrintable(box.ok() ? QString() : box.error().message));
        while (!model.matches(**box) && model.position() <= first + kOpsPerRound)
            model.step();
        QVERIFY2(
            model.matches(**box),
            qPrintable(u"round %1: state matches no prefix from %2 on"_s.arg(rounds).arg(first)));
    }
    qInfo("%d rounds, %lld operations survived, %d kills left a compaction copy behind", rounds,
          model.position(), killedInCompaction);
    QVERIFY(rounds >= 10);
    QVERIFY(model.position() > 0);
}

QTEST_GUILESS_MAIN(TestBoxCrash)
#include "tst_box_crash.moc"
