/*
 * Runs the restart_probe program, found through the RESTART_PROBE path, as a child process to
 * check that restartWithHugePageHeaps re-executes the program once with glibc.malloc.hugetlb=1
 * added to GLIBC_TUNABLES. Each row sets the starting GLIBC_TUNABLES. The probe's first output
 * line is its start count, taken from PROBE_RUNS: 2 means one restart and 1 means none. Later
 * lines show the final tunables, the process name and the arguments passed through.
 */
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

// The start-up restart that turns on huge pages for malloc's heaps.
class TestMemoryPools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restartAddsTheTunableOnce_data()
    {
        QTest::addColumn<QString>("before"); // GLIBC_TUNABLES, "-" for unset
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<QString>("after");
        QTest::addRow("unset") << u"-"_s << true << u"glibc.malloc.hugetlb=1"_s;
        // A null QString is not "-", so the variable is set but left empty.
        QTest::addRow("empty") << QString() << true << u"glibc.malloc.hugetlb=1"_s;
        QTest::addRow("others kept") << u"glibc.malloc.arena_max=3"_s << true
                                     << u"glibc.malloc.arena_max=3:glibc.malloc.hugetlb=1"_s;
        // An explicit hugetlb setting is left alone, so the probe starts only once.
        QTest::addRow("user's value wins") << u"glibc.malloc.hugetlb=0"_s << false
                                           << u"glibc.malloc.hugetlb=0"_s;
    }

    void restartAddsTheTunableOnce()
    {
        QFETCH(QString, before);
        QFETCH(bool, restarts);
        QFETCH(QString, after);
        QFile mode(u"/sys/kernel/mm/transparent_hugepage/enabled"_s);
        // Only rows that expect a restart are skipped, when the transparent huge page mode cannot
        // be read or is "[never]".
        if (restarts && (!mode.open(QIODevice::ReadOnly) || mode.readAll().contains("[never]")))
            QSKIP("huge pages are off here: the program starts once");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Inherited values are cleared so the parent's environment cannot change the tunables or
        // shift the probe's start count.
        environment.remove(u"GLIBC_TUNABLES"_s);
        environment.remove(u"PROBE_RUNS"_s);
        if (before != u"-"_s)
            environment.insert(u"GLIBC_TUNABLES"_s, before);
        QProcess probe;
        probe.setProcessEnvironment(environment);
        // The empty third argument checks that an empty argv entry survives the restart.
        probe.start(QStringLiteral(RESTART_PROBE), {u"one"_s, u"two words"_s, QString()});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 0);
        const QList<QByteArray> lines = probe.readAllStandardOutput().split('\n');
        QCOMPARE(lines.size(), 7); // five lines, the empty argument, the last line end
        QCOMPARE(lines[0], restarts ? "2"_ba : "1"_ba);
        QCOMPARE(QString::fromUtf8(lines[1]), after);
        // The process keeps its name and its arguments.
        QCOMPARE(lines[2], "restart_probe"_ba);
        QCOMPARE(lines[3], "one"_ba);
        QCOMPARE(lines[4], "two words"_ba);
        QCOMPARE(lines[5], QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestMemoryPools)
#include "tst_memory_pools.moc"
