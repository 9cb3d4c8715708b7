/*
 * Tests UtilRepository's helpers and the UI pieces they drive. These include translated text with
 * fallbacks, the parental-control PIN prompt, adult-name checks, time, subtitle and JSON-number
 * formatting, base64 decoding and the toast queue. Translations come from
 * LanguageStrings::install, and settings come from the core box of freshly opened storage. The PIN
 * prompt is caught from the dialog host's request signal. Results that can fail are checked with
 * ok() first and compared only when they hold a value; a null expected string or a negative size
 * marks the failure rows.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "repositories/json_text.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/pin_prompt.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

class TestUtilRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Fresh services for each test, so a stored PIN, time format or subtitle size never carries
    // over to the next test.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
    }
    // Drops the services and with them the storage m_storage points at.
    void cleanup() { m_services.reset(); }

    // A text entry for the key wins, even an empty one. A missing key, a table with only other
    // keys, or an entry that is not text all give the fallback.
    void getText_data()
    {
        QTest::addColumn<QJsonObject>("words");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addRow("empty table gives the fallback") << QJsonObject{} << "live_tv"
                                                        << "Live TV";
        QTest::addRow("translation wins")
            << QJsonObject{{u"live_tv"_s, u"Télé en direct"_s}} << "live_tv"
            << "Télé en direct";
        QTest::addRow("empty translation still wins")
            << QJsonObject{{u"live_tv"_s, u""_s}} << "live_tv"
            << "";
        QTest::addRow("other keys do not leak")
            << QJsonObject{{u"movies"_s, u"Films"_s}} << "live_tv"
            << "Live TV";
        QTest::addRow("entry that is not text falls back")
            << QJsonObject{{u"live_tv"_s, 3}} << "live_tv"
            << "Live TV";
    }
    void getText()
    {
        QFETCH(QJsonObject, words);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // Each row installs its own table before reading, so rows do not depend on one another's
        // translations.
        LanguageStrings::install(words);
        QCOMPARE(UtilRepository::getText(key, QStringLiteral("Live TV")), expected);
    }

    // The title is the parent_control text, or its fallback, upper-cased with colons removed:
    // Contrôle parental : becomes CONTRÔLE PARENTAL and keeps the space that stood before the
    // colon.
    void lockAlertTitle_data()
    {
        QTest::addColumn<QJsonObject>("words");
        QTest::addColumn<QString>("expected");
        QTest::addRow("fallback in upper case") << QJsonObject{} << "PARENT CONTROL";
        QTest::addRow("colons removed")
            << QJsonObject{{u"parent_control"_s, u"Contrôle parental :"_s}} << "CONTRÔLE PARENTAL ";
    }
    void lockAlertTitle()
    {
        QFETCH(QJsonObject, words);
        QFETCH(QString, expected);
        LanguageStrings::install(words);
        QCOMPARE(UtilRepository::lockAlertTitle(), expected);
    }

    // XXX in capitals, a leading Adult, and porn in any letter case mark a name as adult; two x
    // letters or an empty name do not.
    void isAdult_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("adult");
        QTest::addRow("capital XXX") << "Movies XXX" << true;
        QTest::addRow("begins with Adult") << "Adult channels" << true;
        QTest::addRow("porn in the middle") << "Some PoRn here" << true;
        QTest::addRow("plain name") << "Sports HD" << false;
        QTest::addRow("two x only") << "XX Sports" << false;
        QTest::addRow("empty") << "" << false;
    }
    void isAdult()
    {
        QFETCH(QString, name);
        QFETCH(bool, adult);
        QCOMPARE(UtilRepository::isAdult(name), adult);
    }

    // With no stored lock code, or after an empty one is stored, the code is 8362. A stored 1234
    // replaces it, and the same repository instance sees each change.
    void lockCodeDefaultsToTheBuildSetting()
    {
        auto &util = service<UtilRepository>();
        QCOMPARE(util.getLockCode(), QStringLiteral("8362"));
        m_storage->saveCoreData(StoreKeys::kLockCode, QStringLiteral("1234"));
        QCOMPARE(util.getLockCode(), QStringLiteral("1234"));
        m_storage->saveCoreData(StoreKeys::kLockCode, QString());
        QCOMPARE(util.getLockCode(), QStringLiteral("8362"));
    }

    // The rows show minutes and seconds with two digits each and spaced colons. The hour part
    // appears only from 3600 s and is not capped: 3725 s is 1 h 2 min 5 s, giving 01 : 02 : 05,
    // and 360000 s gives 100 hours.
    void timeStrFromSeconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::addRow("zero") << qint64(0) << "00 : 00";
        QTest::addRow("minutes and seconds") << qint64(65) << "01 : 05";
        QTest::addRow("one hour") << qint64(3600) << "01 : 00 : 00";
        QTest::addRow("hours minutes seconds") << qint64(3725) << "01 : 02 : 05";
        QTest::addRow("just under an hour") << qint64(3599) << "59 : 59";
        QTest::addRow("hundred hours") << qint64(360000) << "100 : 00 : 00";
    }
    void timeStrFromSeconds()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(UtilRepository::getTimeStrFromSeconds(seconds), expected);
    }

    // The stored time format picks the clock; the empty and 12-hour rows give a 12-hour time with
    // AM or PM. Text that is not a whole number, or empty text, gives an error.
    void programTime_data()
    {
        QTest::addColumn<QString>("timeFormat");
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("expected");
        // 1700000000 is 2023-11-14 22:13:20 UTC; the tests run with TZ=UTC.
        QTest::addRow("12-hour clock") << ""
                                       << "1700000000"
                                       << "10:13 PM";
        QTest::addRow("24-hour setting") << "24-hour"
                                         << "1700000000"
                                         << "22:13 PM";
        QTest::addRow("other setting is 12-hour") << "12-hour"
                                                  << "1700000000"
                                                  << "10:13 PM";
        QTest::addRow("morning") << ""
                                 << "1699942800"
                                 << "06:20 AM";
        QTest::addRow("not a number") << ""
                                      << "12a" << QString();
        QTest::addRow("empty") << ""
                               << "" << QString();
    }
    void programTime()
    {
        QFETCH(QString, timeFormat);
        QFETCH(QString, seconds);
        QFETCH(QString, expected);
        // The C locale fixes the AM and PM text, so the rows do not depend on the machine's
        // language.
        QLocale::setDefault(QLocale::c());
        m_storage->saveCoreData(StoreKeys::kTimeFormat, timeFormat);
        const auto text = service<UtilRepository>().getProgramTime(seconds);
        QCOMPARE(text.ok(), !expected.isNull());
        if (text)
            QCOMPARE(*text, expected);
    }

    // Base64 text decodes to UTF-8, and empty text gives an empty success. Characters outside
    // base64, non-ASCII input, and bytes that are not valid UTF-8 each give an error.
    void decodeBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("ascii") << "TmV3cw=="
                               << "News";
        QTest::addRow("utf-8") << "TcOpdMOpbw=="
                               << "Météo";
        QTest::addRow("empty") << ""
                               << "";
        QTest::addRow("not base64") << "###" << QString();
        QTest::addRow("not ascii") << "TmV3é" << QString();
        QTest::addRow("not utf-8") << "/w==" << QString();
    }
    void decodeBase64()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto decoded = UtilRepository::decodeBase64(text);
        QCOMPARE(decoded.ok(), !expected.isNull());
        if (decoded)
            QCOMPARE(*decoded, expected);
    }

    // A server's JSON number as text. Beyond 64 bits a number is not an integer to cast
    // (the sanitizer build stops on such a cast).
    void jsonText_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        // Numbers that fit in 64 bits print as integers. 2^63 is one past the largest, so it comes
        // out as a double in exponent form with 17 significant digits, while -2^63 still fits and
        // prints exactly. true and null are neither numbers nor text and give a null string.
        QTest::addRow("text") << QByteArray(R"(["8362"])") << u"8362"_s;
        QTest::addRow("whole number") << QByteArray("[1800121315]") << u"1800121315"_s;
        QTest::addRow("negative") << QByteArray("[-42]") << u"-42"_s;
        QTest::addRow("real") << QByteArray("[2.5]") << u"2.5"_s;
        QTest::addRow("2^63") << QByteArray("[9223372036854775808]") << u"9.2233720368547758e+18"_s;
        QTest::addRow("-2^63") << QByteArray("[-9223372036854775808]") << u"-9223372036854775808"_s;
        QTest::addRow("1e300") << QByteArray("[1e300]") << u"1.0000000000000001e+300"_s;
        QTest::addRow("-1e300") << QByteArray("[-1e300]") << u"-1.0000000000000001e+300"_s;
        QTest::addRow("true") << QByteArray("[true]") << QString();
        QTest::addRow("null") << QByteArray("[null]") << QString();
    }
    void jsonText()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        // Each JSON is a one-element array, so a bare value can be parsed; at(0) takes it out.
        QCOMPARE(::jsonText(QJsonDocument::fromJson(json).array().at(0)), expected);
    }

    // Empty stored text means the default 20, stored text is read as a number, and other text is
    // an error; the -1 marks the error row.
    void subtitleSize_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("expected");
        QTest::addRow("empty means 20") << "" << 20.0;
        QTest::addRow("stored with fraction") << "28.0" << 28.0;
        QTest::addRow("not a number") << "big" << -1.0;
    }
    void subtitleSize()
    {
        QFETCH(QString, stored);
        QFETCH(double, expected);
        m_storage->saveCoreData(StoreKeys::kSubtitleSize, stored);
        const auto size = service<UtilRepository>().getSubtitleSize();
        QCOMPARE(size.ok(), expected >= 0);
        if (size)
            QCOMPARE(*size, expected);
    }

    // Heights above 720 count as full screen; 720 itself does not.
    void fullScreenIsTallerThanTheStartSize()
    {
        QVERIFY(!UtilRepository::isFullScreen(720));
        QVERIFY(UtilRepository::isFullScreen(721));
    }

    // The first toast shows at once with the default padding of -1 and width of 300. The second
    // waits in the queue with its own 40 and 500.
    void toastsAreQueuedOneSecondEach()
    {
        ToastQueue queue;
        QSignalSpy changes(&queue, &ToastQueue::changed);
        queue.show(QStringLiteral("first"));
        queue.show(QStringLiteral("second"), 40, 500);
        QVERIFY(queue.active());
        QCOMPARE(queue.text(), QStringLiteral("first"));
        QCOMPARE(queue.bottomPadding(), -1.0);
        QCOMPARE(queue.width(), 300.0);
        QCOMPARE(queue.pending(), 1);

        // A timer may fire a little early; allow for it, but not for a skipped toast.
        QTest::qWait(ToastQueue::kDurationMs - 100);
        // Shortly before the duration ends, the first toast is still showing. The second must
        // follow within 400 ms, and the queue must go inactive within a further 1400 ms.
        QCOMPARE(queue.text(), QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(queue.text(), QStringLiteral("second"), 400);
        QCOMPARE(queue.bottomPadding(), 40.0);
        QCOMPARE(queue.width(), 500.0);
        QTRY_VERIFY_WITH_TIMEOUT(!queue.active(), 1400);
    }

    // Each attempt's result is checked in order. The default PIN applies when none is stored, and
    // a stored one replaces it. An empty entry or an extra digit fails, wrong tries are unlimited,
    // and a second right entry after acceptance is still accepted.
    void lockAlert_data()
    {
        QTest::addColumn<QString>("storedPin");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<QList<bool>>("accepted");
        // clang-format off
        QTest::addRow("default PIN")              << QString()  << QStringList{u"8362"_s}                 << QList<bool>{true};
        QTest::addRow("wrong then right")         << QString()  << QStringList{u"0000"_s, u"8362"_s}      << QList<bool>{false, true};
        QTest::addRow("empty entry is wrong")     << QString()  << QStringList{QString()}                 << QList<bool>{false};
        QTest::addRow("PIN with a digit more")    << QString()  << QStringList{u"83620"_s}                << QList<bool>{false};
        QTest::addRow("stored PIN replaces it")   << u"1234"_s  << QStringList{u"8362"_s, u"1234"_s}      << QList<bool>{false, true};
        QTest::addRow("no limit on attempts")     << QString()  << QStringList{u"1"_s, u"12"_s, u"123"_s, u"1234"_s, u"0000"_s, u"9999"_s, u"8362"_s}
                                                  << QList<bool>{false, false, false, false, false, false, true};
        QTest::addRow("second OK after accepted") << QString()  << QStringList{u"8362"_s, u"8362"_s}      << QList<bool>{true, true};
        // clang-format on
    }
    void lockAlert()
    {
        QFETCH(QString, storedPin);
        QFETCH(QStringList, attempts);
        QFETCH(QList<bool>, accepted);
        m_storage->saveCoreData(StoreKeys::kLockCode, storedPin);
        auto &util = service<UtilRepository>();
        // showLockAlert emits a request carrying the PinPrompt, the title, and the two numbers
        // pinned here as 230 and 400. The spy has it as soon as the call returns.
        QSignalSpy requests(&util.dialogs(), &DialogHost::lockAlertRequested);

        int done = 0;
        int acceptedCount = 0;
        int acceptedBeforeDone = -1;
        // The guarded action records how many accepted signals fired before it ran.
        util.showLockAlert([&] {
            ++done;
            acceptedBeforeDone = acceptedCount;
        });
        QCOMPARE(requests.size(), 1);
        const auto request = requests.takeFirst();
        auto *prompt = qobject_cast<PinPrompt *>(request.at(0).value<QObject *>());
        QVERIFY(prompt);
        QCOMPARE(request.at(1).toDouble(), 230.0);
        QCOMPARE(request.at(2).toString(), u"PARENT CONTROL"_s);
        QCOMPARE(request.at(3).toDouble(), 400.0);
        connect(prompt, &PinPrompt::accepted, prompt, [&] { ++acceptedCount; });

        for (qsizetype i = 0; i < attempts.size(); ++i) {
            // Each wrong entry sets the prompt's message to kWrongPinMessage.
            QCOMPARE(prompt->check(attempts.at(i)), accepted.at(i));
            if (!accepted.at(i))
                QCOMPARE(prompt->message(), QString::fromUtf16(PinPrompt::kWrongPinMessage));
        }
        // If any entry was right, the action and the accepted signal each run once, even when a
        // second right entry follows; if none was right, neither runs.
        const bool opened = accepted.contains(true);
        QCOMPARE(done, opened ? 1 : 0);
        QCOMPARE(acceptedCount, opened ? 1 : 0);
        // The dialog closes before the guarded action runs.
        if (opened)
            QCOMPARE(acceptedBeforeDone, 1);
    }

    // The PIN is read when showLockAlert runs, so storing 1234 afterwards does not change what
    // this prompt accepts.
    void lockAlertReadsThePinWhenItOpens()
    {
        auto &util = service<UtilRepository>();
        QSignalSpy requests(&util.dialogs(), &DialogHost::lockAlertRequested);
        int done = 0;
        util.showLockAlert([&] { ++done; });
        auto *prompt = qobject_cast<PinPrompt *>(requests.at(0).at(0).value<QObject *>());
        QVERIFY(prompt);
        m_storage->saveCoreData(StoreKeys::kLockCode, u"1234"_s);
        QVERIFY(!prompt->check(u"1234"_s));
        QVERIFY(prompt->check(u"8362"_s));
        QCOMPARE(done, 1);
    }

private:
    std::unique_ptr<TestServices> m_services;
    // Not owned: it points into m_services.
    StorageRepository *m_storage = nullptr;
};

QTEST_GUILESS_MAIN(TestUtilRepository)
#include "tst_util_repository.moc"
