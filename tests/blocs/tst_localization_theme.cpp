/*
 * Checks how LocalizationBloc and ThemeBloc react to a selection: the states they emit in order,
 * what they write to storage, and the global language code and installed words that selecting a
 * language changes. Every test gets fresh services whose storage already holds the language table,
 * with English as the active code. Theme tests show that a selection's SELECT state still carries
 * the previous theme, and that an empty theme falls back to the default picture only when the
 * picture is asked for.
 */
#include <QTest>

#include "blocs/localization/localization_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "repositories/storage/store_keys.h"
#include "state_recorder.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
// "fr" and "FR" differ only in letter case, so a lookup that ignored case would pick the wrong
// words. Only "fr" defines "movies".
const QString kLanguages = uR"([
    {"code": "en", "words": {"live_tv": "Live TV"}},
    {"code": "fr", "words": {"live_tv": "Télé en direct", "movies": "Films"}},
    {"code": "FR", "words": {"live_tv": "WRONG CASE"}}
])"_s;

using L = LocalizationProcessStatus;
using T = ThemeProcessStatus;
} // namespace

class TestLocalizationTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        // Runs before any bloc is built, so each bloc finds the table already in storage.
        m_storage->saveCoreData(StoreKeys::kLanguages, kLanguages);
        // Set to "en" so that selecting "en" counts as choosing the language already active.
        appGlobals().languageCode = u"en"_s;
    }
    void cleanup() { m_services.reset(); }

    void selectingAnotherLanguageInstallsItsWords()
    {
        LocalizationBloc bloc(*m_storage);
        StateRecorder recorder(bloc);
        bloc.selectLanguage(u"fr"_s);
        QCOMPARE(recorder.states(),
                 QList<LocalizationState>({{L::SELECT, {}}, {L::SELECTED, u"fr"_s}}));
        QCOMPARE(m_storage->getCoreData(StoreKeys::kLanguageCode), u"fr"_s);
        QCOMPARE(appGlobals().languageCode, u"fr"_s);
        QCOMPARE(LanguageStrings::value(u"live_tv"_s), u"Télé en direct"_s);
        QCOMPARE(LanguageStrings::value(u"movies"_s), u"Films"_s);
    }

    void selectingTheActiveLanguageEmitsNothing()
    {
        LocalizationBloc bloc(*m_storage);
        StateRecorder recorder(bloc);
        // Emits nothing, because "en" is already active from init; the stored code stays empty.
        bloc.selectLanguage(u"en"_s);
        QVERIFY(recorder.states().isEmpty());
        QCOMPARE(m_storage->getCoreData(StoreKeys::kLanguageCode), QString());
    }

    void letterCaseOfTheCodeCounts()
    {
        LocalizationBloc bloc(*m_storage);
        bloc.selectLanguage(u"FR"_s);
        // Selecting "FR" takes the upper-case entry rather than "fr", so code matching is
        // case-sensitive.
        QCOMPARE(bloc.state(), (LocalizationState{L::SELECTED, u"FR"_s}));
        QCOMPARE(LanguageStrings::value(u"live_tv"_s), u"WRONG CASE"_s);
    }

    // Covers three tables: one that lacks "de", an empty one, and one that is not JSON.
    void unknownCodeStopsAfterSelect_data()
    {
        QTest::addColumn<QString>("languages");
        QTest::addRow("code not in the table") << kLanguages;
        QTest::addRow("empty table") << QString();
        QTest::addRow("table is not JSON") << u"{oops"_s;
    }
    void unknownCodeStopsAfterSelect()
    {
        QFETCH(QString, languages);
        m_storage->saveCoreData(StoreKeys::kLanguages, languages);
        // LanguageStrings is shared across tests, so this sets a known starting text and the check
        // below can prove it was left untouched.
        LanguageStrings::install(QJsonObject{{u"live_tv"_s, u"Live TV"_s}});
        LocalizationBloc bloc(*m_storage);
        StateRecorder recorder(bloc);
        bloc.selectLanguage(u"de"_s);
        QCOMPARE(recorder.states(), QList<LocalizationState>({{L::SELECT, {}}}));
        // Nothing half-done: the installed texts and the stored choice stay as they were.
        QCOMPARE(LanguageStrings::value(u"live_tv"_s), u"Live TV"_s);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kLanguageCode), QString());
        QCOMPARE(appGlobals().languageCode, u"en"_s);
    }

    void themeStartsOnTheDefaultPicture()
    {
        ThemeBloc bloc(*m_storage);
        QCOMPARE(bloc.state(), (ThemeState{T::INIT, u"background.jpg"_s}));
    }

    void themeSelectedTwiceEmitsBothTimes()
    {
        ThemeBloc bloc(*m_storage);
        StateRecorder recorder(bloc);
        bloc.selectTheme(u"background1.jpg"_s);
        bloc.selectTheme(u"background1.jpg"_s);
        // Each SELECT carries the theme current before the call: the default picture first, then
        // "background1.jpg".
        const QList<ThemeState> expected{{T::SELECT, u"background.jpg"_s},
                                         {T::SELECTED, u"background1.jpg"_s},
                                         {T::SELECT, u"background1.jpg"_s},
                                         {T::SELECTED, u"background1.jpg"_s}};
        QCOMPARE(recorder.states(), expected);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kTheme), u"background1.jpg"_s);
    }

    void emptyThemeShowsTheDefaultPicture()
    {
        ThemeBloc bloc(*m_storage);
        bloc.selectTheme(QString());
        QCOMPARE(bloc.state().status, T::SELECTED);
        QCOMPARE(bloc.state().theme, QString());
        // The state keeps the empty name, but imageFile falls back to the default picture.
        QCOMPARE(bloc.imageFile(), u"background.jpg"_s);
    }

private:
    std::unique_ptr<TestServices> m_services;
    // Points into m_services and is not owned; cleanup destroys the storage it points to, and init
    // sets it again.
    StorageRepository *m_storage = nullptr;
};

QTEST_GUILESS_MAIN(TestLocalizationTheme)
#include "tst_localization_theme.moc"
