// The rules of the settings list: its rows and what activating them asks for, the stored
// stream format and subtitle size with its bounds, the language list and the titles that
// follow a new language at once, and what each clearing row empties.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/theme/theme_bloc.h"
#include "fake_view_context.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "test_services.h"
#include "views/settings/settings_controller.h"

using namespace Qt::StringLiterals;

namespace {
using Row = SettingsController::Row;

PlayListPtr playlist(const QString &id)
{
    return *PlayListModel::fromJson(QJsonObject{{u"id"_s, id}, {u"url"_s, u"http://h/"_s + id}});
}

// Two languages as the portal stores them; German translates two row titles.
QString storedLanguages()
{
    // English has an empty word table, so every title falls back to its English text. German
    // translates only change_playlist and theme, which lets one test check a translated row and an
    // untranslated row together.
    const QJsonArray languages{
        QJsonObject{{u"code"_s, u"en"_s}, {u"name"_s, u"English"_s}, {u"words"_s, QJsonObject{}}},
        QJsonObject{{u"code"_s, u"de"_s},
                    {u"name"_s, u"Deutsch"_s},
                    {u"words"_s, QJsonObject{{u"change_playlist"_s, u"Playlist wechseln"_s},
                                             {u"theme"_s, u"Design"_s}}}},
    };
    // The languages are saved as compact JSON text, because saveCoreData stores a string under
    // kLanguages.
    return QString::fromUtf8(QJsonDocument(languages).toJson(QJsonDocument::Compact));
}
} // namespace

// init runs before every data row, so each row gets fresh services, storage, blocs and context.
// Tests save what they need first and call make() afterwards, so the controller is built over
// those stored values.
class TestSettingsController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    // This does not own the storage: it points into m_services and is valid only until cleanup
    // resets m_services.
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    std::unique_ptr<LocalizationBloc> m_localization;
    std::unique_ptr<ThemeBloc> m_theme;
    std::unique_ptr<FakeViewContext> m_context;

    // A controller made now, reading what is stored at this moment.
    std::unique_ptr<SettingsController> make()
    {
        // The blocs, context and storage are passed by reference, so they must outlive the
        // controller. Each controller is a local of its test function, so it is destroyed before
        // cleanup runs.
        return std::make_unique<SettingsController>(*m_content, *m_localization, *m_theme,
                                                    *m_context, *m_storage,
                                                    service<UtilRepository>());
    }

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        // This opens the data box of playlist "p1", the only playlist in the context. The clearing
        // tests seed keys in this box and read them back.
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        m_content = std::make_unique<ContentBloc>();
        // The localization and theme blocs are built on the same storage as the controller, so
        // they see the values each test saves.
        m_localization = std::make_unique<LocalizationBloc>(*m_storage);
        m_theme = std::make_unique<ThemeBloc>(*m_storage);
        m_context = std::make_unique<FakeViewContext>();
        m_context->list = {playlist(u"p1"_s)};
    }
    void cleanup()
    {
        QTest::qWait(20); // detached handlers finish before their holders go
        // m_services goes last, after the blocs that were built from its storage. m_context is not
        // reset here; init replaces it.
        m_content.reset();
        m_localization.reset();
        m_theme.reset();
        m_services.reset();
    }

    // With no languages stored, every title is its English fallback, listed in Row order.
    void rowsInOrderWithTheirFallbacks()
    {
        const auto settings = make();
        QCOMPARE(settings->titles(),
                 (QStringList{u"Change Playlist"_s, u"Parent control"_s, u"Hide Live Categories"_s,
                              u"Hide Vod Categories"_s, u"Hide Series Categories"_s,
                              u"User Account"_s, u"Theme"_s, u"Change Language"_s,
                              u"Stream Format"_s, u"Clear Cache"_s, u"Clear Movie Watch List"_s,
                              u"Clear Series Watch List"_s, u"Subtitle Settings"_s}));
    }

    // dialogTitle is static and maps a row index to its dialog heading. Some headings differ from
    // the row titles: the Theme row gives "Change Theme", and both watch-list rows share "Clear
    // Watch Lists". The playlist row has no entry because it opens a page, not a dialog.
    void dialogTitles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addRow("parent control") << int(Row::ParentControl) << u"Parent control"_s;
        QTest::addRow("live") << int(Row::HideLiveCategories)
                              << u"Selct TV Categories you want to hide"_s;
        QTest::addRow("movies") << int(Row::HideVodCategories)
                                << u"Selct Movie Categories you want to hide"_s;
        QTest::addRow("series") << int(Row::HideSeriesCategories)
                                << u"Selct Series Categories you want to hide"_s;
        QTest::addRow("account") << int(Row::UserAccount) << u"User Account"_s;
        QTest::addRow("theme") << int(Row::Theme) << u"Change Theme"_s;
        QTest::addRow("language") << int(Row::ChangeLanguage) << u"Change Language"_s;
        QTest::addRow("stream format") << int(Row::StreamFormat) << u"Stream Format"_s;
        QTest::addRow("clear cache") << int(Row::ClearCache) << u"Clear Cache"_s;
        QTest::addRow("clear movies") << int(Row::ClearMovieWatchList) << u"Clear Watch Lists"_s;
        QTest::addRow("clear series") << int(Row::ClearSeriesWatchList) << u"Clear Watch Lists"_s;
        QTest::addRow("subtitle") << int(Row::SubtitleSettings) << u"Subtile Setting"_s;
    }
    void dialogTitles()
    {
        QFETCH(int, row);
        QFETCH(QString, title);
        QCOMPARE(SettingsController::dialogTitle(row), title);
    }

    // The first row asks for the playlist page, the language row with nothing stored shows
    // the toast instead of a dialog, every other row its dialog.
    void activate_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("withLanguages");
        QTest::addColumn<int>("playlistPages");
        QTest::addColumn<int>("dialog"); // -1: none
        QTest::addColumn<QStringList>("toasts");
        // Row 0 must emit playlistsRequested once and ask for no dialog.
        QTest::addRow("playlists") << 0 << true << 1 << -1 << QStringList{};
        // Every other row, including ChangeLanguage while languages are stored, must emit
        // dialogRequested once with its own index.
        for (int row = 1; row < Row::RowCount; ++row)
            QTest::addRow("row %d", row) << row << true << 0 << row << QStringList{};
        // The next two rows carry the same expectations. Only their data tag differs, and
        // activate() reads that tag to store an empty array for the second row. Renaming either
        // row changes what is stored.
        QTest::addRow("no languages")
            << int(Row::ChangeLanguage) << false << 0 << -1 << QStringList{u"No exist languages"_s};
        QTest::addRow("empty language list")
            << int(Row::ChangeLanguage) << false << 0 << -1 << QStringList{u"No exist languages"_s};
        // An index equal to RowCount emits nothing and shows no toast.
        QTest::addRow("out of range") << int(Row::RowCount) << true << 0 << -1 << QStringList{};
    }
    void activate()
    {
        QFETCH(int, row);
        QFETCH(bool, withLanguages);
        QFETCH(int, playlistPages);
        QFETCH(int, dialog);
        QFETCH(QStringList, toasts);
        // With no languages, "no languages" saves nothing, while "empty language list" saves "[]".
        // Both must lead to the same toast.
        if (withLanguages)
            m_storage->saveCoreData(StoreKeys::kLanguages, storedLanguages());
        else if (QByteArray(QTest::currentDataTag()) == "empty language list")
            m_storage->saveCoreData(StoreKeys::kLanguages, u"[]"_s);
        const auto settings = make();
        // The spies are attached after construction, so they count only the signals that
        // activate() emits.
        QSignalSpy pages(settings.get(), &SettingsController::playlistsRequested);
        QSignalSpy dialogs(settings.get(), &SettingsController::dialogRequested);
        settings->activate(row);
        QCOMPARE(pages.size(), playlistPages);
        QCOMPARE(dialogs.size(), dialog < 0 ? 0 : 1);
        if (dialog >= 0)
            QCOMPARE(dialogs.first().first().toInt(), dialog);
        // The toasts come from the fake context, which init makes anew, so only this activation's
        // toasts are recorded.
        QCOMPARE(m_context->toasts, toasts);
    }

    // Positions 0 to 2 are stored as their own decimal text. Position 3 and position -1 are
    // ignored.
    void streamFormat_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("stored");
        QTest::addRow("default") << 0 << u"0"_s;
        QTest::addRow("ts") << 1 << u"1"_s;
        QTest::addRow("m3u8") << 2 << u"2"_s;
        QTest::addRow("past the end") << 3 << QString();
        QTest::addRow("negative") << -1 << QString();
    }
    void streamFormat()
    {
        QFETCH(int, position);
        QFETCH(QString, stored);
        const auto settings = make();
        // A fresh installation marks no format.
        QVERIFY(settings->streamFormat().isEmpty());
        QSignalSpy changed(settings.get(), &SettingsController::streamFormatChanged);
        // For example, position 2 stores "2", streamFormat() then returns "2", and one change
        // signal is emitted. Position 3 leaves the storage empty and emits nothing.
        settings->selectStreamFormat(position);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kStreamFormat), stored);
        QCOMPARE(settings->streamFormat(), stored);
        QCOMPARE(changed.size(), stored.isEmpty() ? 0 : 1);
    }

    // Presses from a stored size; the size stays between 10 and 60.
    void subtitleSize_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("startLabel");
        QTest::addColumn<QList<int>>("presses");
        QTest::addColumn<QString>("expectedStored");
        QTest::addColumn<QString>("label");
        // With nothing stored the size starts at 20, so two presses of +1 store "22.0" and show
        // "22px".
        QTest::addRow("fresh, + twice")
            << QString() << u"20px"_s << QList<int>{1, 1} << u"22.0"_s << u"22px"_s;
        QTest::addRow("fresh, -") << QString() << u"20px"_s << QList<int>{-1} << u"19.0"_s
                                  << u"19px"_s;
        // From 11, the first -1 reaches 10, and the next two presses stay at 10.
        QTest::addRow("lower bound")
            << u"11.0"_s << u"11px"_s << QList<int>{-1, -1, -1} << u"10.0"_s << u"10px"_s;
        QTest::addRow("upper bound")
            << u"59.0"_s << u"59px"_s << QList<int>{1, 1} << u"60.0"_s << u"60px"_s;
        // The label drops the fraction while storage keeps it: 20.5 shows "20px", and +1 stores
        // "21.5" and shows "21px".
        QTest::addRow("fraction kept")
            << u"20.5"_s << u"20px"_s << QList<int>{1} << u"21.5"_s << u"21px"_s;
        // A stored 75 is shown unchanged at first. The -1 press gives 60, not 74, so the bounds
        // are applied after the change.
        QTest::addRow("outside the bounds")
            << u"75.0"_s << u"75px"_s << QList<int>{-1} << u"60.0"_s << u"60px"_s;
        // A stored value that is not a number counts as 20, so +1 gives 21.
        QTest::addRow("not a number")
            << u"big"_s << u"20px"_s << QList<int>{1} << u"21.0"_s << u"21px"_s;
    }
    void subtitleSize()
    {
        QFETCH(QString, stored);
        QFETCH(QString, startLabel);
        QFETCH(QList<int>, presses);
        QFETCH(QString, expectedStored);
        QFETCH(QString, label);
        // Fresh rows save nothing, so the check after construction also proves that building the
        // controller writes no size.
        if (!stored.isEmpty())
            m_storage->saveCoreData(StoreKeys::kSubtitleSize, stored);
        const auto settings = make();
        QCOMPARE(settings->subtitleLabel(), startLabel);
        // Even the out-of-range and non-numeric values stay as stored until a press happens.
        QCOMPARE(m_storage->getCoreData(StoreKeys::kSubtitleSize), stored);
        for (int delta : std::as_const(presses))
            settings->changeSubtitleSize(delta);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kSubtitleSize), expectedStored);
        QCOMPARE(settings->subtitleLabel(), label);
        // What the players read when they start.
        QCOMPARE(*service<UtilRepository>().getSubtitleSize(), expectedStored.toDouble());
    }

    // languages() keeps the stored order and exposes each entry as a map with a name and a code.
    void languagesInStoredOrder()
    {
        m_storage->saveCoreData(StoreKeys::kLanguages, storedLanguages());
        const auto settings = make();
        const QVariantList languages = settings->languages();
        QCOMPARE(languages.size(), 2);
        QCOMPARE(languages[0].toMap().value(u"name"_s).toString(), u"English"_s);
        QCOMPARE(languages[1].toMap().value(u"code"_s).toString(), u"de"_s);
    }

    void languageChangeRedrawsTitles()
    {
        m_storage->saveCoreData(StoreKeys::kLanguages, storedLanguages());
        // The language is set to English before construction, so the controller starts in English
        // whatever an earlier test left in the globals.
        appGlobals().languageCode = u"en"_s;
        const auto settings = make();
        QSignalSpy titles(settings.get(), &SettingsController::titlesChanged);
        settings->selectLanguage(u"de"_s);
        // The titles change signal may come after selectLanguage returns, so the count is polled.
        QTRY_COMPARE(titles.size(), 1);
        QCOMPARE(settings->languageCode(), u"de"_s);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kLanguageCode), u"de"_s);
        const QStringList shown = settings->titles();
        QCOMPARE(shown[Row::ChangePlaylist], u"Playlist wechseln"_s);
        QCOMPARE(shown[Row::Theme], u"Design"_s);
        // Keys the language lacks keep their English text.
        QCOMPARE(shown[Row::StreamFormat], u"Stream Format"_s);
        // dialogTitle is static, yet it returns the German text. So it takes the language from
        // state outside any one controller.
        QCOMPARE(SettingsController::dialogTitle(Row::ChangePlaylist), u"Playlist wechseln"_s);
    }

    void themeChoice()
    {
        const auto settings = make();
        // themes() is static and returns three entries, each with a file and a label.
        const QVariantList themes = SettingsController::themes();
        QCOMPARE(themes.size(), 3);
        QCOMPARE(themes[1].toMap().value(u"file"_s).toString(), u"background1.jpg"_s);
        QCOMPARE(themes[2].toMap().value(u"label"_s).toString(), u"Background Main"_s);
        settings->selectTheme(u"background2.jpg"_s);
        // The theme is applied through the theme bloc and may lag behind the call, so the current
        // theme is polled before the stored key is checked.
        QTRY_COMPARE(settings->currentTheme(), u"background2.jpg"_s);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kTheme), u"background2.jpg"_s);
    }

    // What a confirmed clearing empties in the playlist's data box; favourites stay unless
    // everything is cleared.
    void clear_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("emptied");
        QTest::addColumn<QStringList>("kept");
        // The movie clearing empties the watched and continue-watching movie lists. Both favourite
        // lists and the series lists stay.
        QTest::addRow("movie watch list")
            << int(Row::ClearMovieWatchList)
            << QStringList{StoreKeys::kWatchedMovies, StoreKeys::kContinueWatchMovies}
            << QStringList{StoreKeys::kFavoriteMovies, StoreKeys::kFavoriteSeries,
                           StoreKeys::kWatchedSeries, StoreKeys::kWatchedEpisods};
        QTest::addRow("series watch list")
            << int(Row::ClearSeriesWatchList)
            << QStringList{StoreKeys::kWatchedSeries, StoreKeys::kWatchedEpisods}
            << QStringList{StoreKeys::kFavoriteSeries, StoreKeys::kWatchedMovies,
                           StoreKeys::kContinueWatchMovies};
        // Clearing the cache empties the watched and favourite lists of both movies and series.
        QTest::addRow("cache") << int(Row::ClearCache)
                               << QStringList{StoreKeys::kWatchedMovies, StoreKeys::kFavoriteMovies,
                                              StoreKeys::kWatchedSeries, StoreKeys::kFavoriteSeries}
                               << QStringList{};
        // A row that is not a clearing row empties nothing.
        QTest::addRow("not a clearing row")
            << int(Row::Theme) << QStringList{}
            << QStringList{StoreKeys::kWatchedMovies, StoreKeys::kFavoriteMovies};
    }
    void clear()
    {
        QFETCH(int, row);
        QFETCH(QStringList, emptied);
        QFETCH(QStringList, kept);
        // Every key, emptied or kept, is seeded with the same value, so the kept keys can be
        // compared against it afterwards.
        for (const QString &key : emptied + kept)
            m_storage->saveStringData(key, u"1,2,"_s);
        // A stream format is stored in the core storage so the last check can show that only
        // ClearCache removes it.
        m_storage->saveCoreData(StoreKeys::kStreamFormat, u"1"_s);
        const auto settings = make();
        settings->clear(row);
        // When nothing should happen there is no state to wait for, so a fixed wait gives any
        // stray work time to run before checking that the content bloc is still INIT.
        if (emptied.isEmpty()) {
            QTest::qWait(20);
            QCOMPARE(m_content->status(), int(ContentProcessStatus::INIT));
        } else {
            // A clearing row drives the content bloc to CLEARED, which may happen after clear()
            // returns.
            QTRY_COMPARE(m_content->status(), int(ContentProcessStatus::CLEARED));
        }
        for (const QString &key : std::as_const(emptied))
            QVERIFY2(m_storage->getStringData(key).isEmpty(), qPrintable(key));
        for (const QString &key : std::as_const(kept))
            QCOMPARE(m_storage->getStringData(key), u"1,2,"_s);
        QCOMPARE(m_storage->getCoreData(StoreKeys::kStreamFormat).isEmpty(),
                 row == Row::ClearCache);
    }
};

// Creates the application object and runs each private slot in order, with init and cleanup around
// every data row.
QTEST_MAIN(TestSettingsController)
#include "tst_settings_controller.moc"
