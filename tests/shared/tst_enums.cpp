/*
 * Checks that Enums::enumText renders a value as "TypeName.valueName" for several enum types.
 * textForm_data builds one row per case and textForm compares each row's two strings.
 */
#include <QTest>

#include "shared/utils/enums.h"

class TestEnums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textForm_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::addRow("kind") << Enums::enumText(ContentsType::movie)
                              << QStringLiteral("ContentsType.movie");
        // Value names are kept exactly as declared, whether they are misspelt (episod) or written
        // in upper case.
        QTest::addRow("misspelt kind kept")
            << Enums::enumText(ContentsType::episod) << QStringLiteral("ContentsType.episod");
        QTest::addRow("player status")
            << Enums::enumText(PlayerStatus::buffering) << QStringLiteral("PlayerStatus.buffering");
        QTest::addRow("upper-case status")
            << Enums::enumText(ContentProcessStatus::SELECTED_PROGRAM)
            << QStringLiteral("ContentProcessStatus.SELECTED_PROGRAM");
        QTest::addRow("theme status") << Enums::enumText(ThemeProcessStatus::SELECTED)
                                      << QStringLiteral("ThemeProcessStatus.SELECTED");
    }
    void textForm()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestEnums)
#include "tst_enums.moc"
