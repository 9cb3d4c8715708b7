// The settings' parental control: the rules of the change-PIN form (which rule wins, which
// field is marked, what is stored, toasted and sent to the portal), and the hide list with
// its one stored list for every kind, as the category lists read it when next built.

#include <QSignalSpy>
#include <QTest>

#include "blocs/content/content_bloc.h"
#include "fake_http_server.h"
#include "fake_portal.h"
#include "repositories/content/content_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_globals.h"
#include "shared/utils/strings.h"
#include "test_services.h"
#include "views/channels/channels_controller.h"
#include "views/content/content_list_controller.h"
#include "views/home_screen/home_controller.h"
#include "views/settings/setting_lock_controller.h"

using namespace Qt::StringLiterals;

namespace {
// Two entries under /live/ and two under /movie/ give the category titles News and Sport for live
// TV and Films and Drama for movies; each title has one entry, so every title names one category.
const QByteArray kPlaylist = "#EXTM3U\n"
                             "#EXTINF:-1 group-title=\"News\",One\nhttp://s/live/1.ts\n"
                             "#EXTINF:-1 group-title=\"Sport\",Two\nhttp://s/live/2.ts\n"
                             "#EXTINF:-1 group-title=\"Films\",Alpha\nhttp://s/movie/u/p/4.mp4\n"
                             "#EXTINF:-1 group-title=\"Drama\",Beta\nhttp://s/movie/u/p/5.mp4\n"_ba;

// The one literal is used to answer, fail or silence the route, so every setup and check in this
// file names the same path, doubled slash included.
constexpr auto kPinRoute = "/api//changeParentPin";

// Keeps the model's order; callers only test membership.
QStringList titles(const QList<CategoryPtr> &categories)
{
    QStringList out;
    for (const CategoryPtr &category : categories)
        out.append(category->title);
    return out;
}

// Home panel entries are variant maps; an entry without a "title" key adds an empty string.
QStringList panelTitles(const QVariantList &entries)
{
    QStringList out;
    for (const QVariant &entry : entries)
        out.append(entry.toMap().value(u"title"_s).toString());
    return out;
}
} // namespace

class TestParentalControl : public QObject
{
    Q_OBJECT

private:
    // Rebuilt in each init, so the stored PIN and hide list start blank for every test.
    std::unique_ptr<TestServices> m_services;
    // Points into storage owned by m_services, and is reassigned in init after each reset.
    StorageRepository *m_storage = nullptr;
    std::unique_ptr<ContentBloc> m_content;
    std::unique_ptr<FakePortal> m_portal;
    // Lives for the whole run; its playlist reply is registered once in initTestCase.
    FakeHttpServer m_server;

    UtilRepository &util() { return service<UtilRepository>(); }

    // QTRY_COMPARE keeps processing events until the load finishes, so the category lists exist
    // before any controller is built on them.
    void loadCatalogue()
    {
        m_content->loadContents(m_server.url(u"/list.m3u"_s).toString());
        QTRY_COMPARE(m_content->state().status, ContentProcessStatus::LOADED);
    }

    // The rows of a hide list, by title, with their ticks.
    static QMap<QString, bool> rows(const LockCategoryController &list)
    {
        // A map keyed by title collapses duplicate titles and sorts the rows alphabetically, so
        // the model's order is lost; use rowOf for positions.
        QMap<QString, bool> out;
        const QAbstractItemModel &model = list.model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            out.insert(index.data(LockCategoryModel::TitleRole).toString(),
                       index.data(LockCategoryModel::HiddenRole).toBool());
        }
        return out;
    }
    // Returns -1 when no category has the title; toggling rejects that, and toggleChangesOneRow
    // shows that toggle ignores indices outside the rows.
    static int rowOf(const LockCategoryController &list, const QString &title)
    {
        const auto &categories = list.model().categories();
        for (int row = 0; row < categories.size(); ++row) {
            if (categories.at(row)->title == title)
                return row;
        }
        return -1;
    }

private Q_SLOTS:
    void initTestCase() { m_server.reply(u"/list.m3u"_s, 200, kPlaylist, "audio/x-mpegurl"); }

    // Each test gets a fresh profile "p1", a portal that answers the PIN route with success, and
    // the API base and MAC address that pinRules expects to find in the request body.
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
        QVERIFY(m_storage->initDataStroage(u"p1"_s).ok());
        m_content = std::make_unique<ContentBloc>();
        m_portal = std::make_unique<FakePortal>();
        m_portal->answer(QString::fromLatin1(kPinRoute), {{u"status"_s, u"success"_s}});
        appGlobals().apiUrl = m_portal->base(u"/api/"_s);
        appGlobals().macAddress = u"86:3b:08:bc:e5:e0"_s;
    }
    // The content bloc goes first; the short wait lets queued events run before the portal and the
    // services are destroyed.
    void cleanup()
    {
        m_content.reset();
        QTest::qWait(20);
        m_portal.reset();
        m_services.reset();
    }

    // ---- the change-PIN form -----------------------------------------------------------

    void pinRules_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("newPin");
        QTest::addColumn<QString>("confirm");
        // Each letter present means that field is marked invalid; an empty string means the submit
        // passes.
        QTest::addColumn<QString>("marked"); // c, n, f for the three fields
        QTest::addColumn<QString>("message");
        // The PIN in force is the shipped 8362.
        // clang-format off
        QTest::addRow("all empty: current first")         << u""_s     << u""_s     << u""_s     << u"c"_s  << u"Please enter your current password"_s;
        // The rows show the order of checks: the current field is checked first (empty, then
        // wrong), then an empty new PIN, then an empty confirmation, then a mismatch. So "1111"
        // with empty new fields marks only c, and "1234"/"" marks only f and not n.
        QTest::addRow("empty current, rest fine")         << u""_s     << u"1234"_s << u"1234"_s << u"c"_s  << u"Please enter your current password"_s;
        QTest::addRow("wrong current")                    << u"1111"_s << u"1234"_s << u"1234"_s << u"c"_s  << u"Current password does not match"_s;
        QTest::addRow("wrong current before empty new")   << u"1111"_s << u""_s     << u""_s     << u"c"_s  << u"Current password does not match"_s;
        QTest::addRow("empty new")                        << u"8362"_s << u""_s     << u"1234"_s << u"n"_s  << u"Please enter a new password"_s;
        // A mismatch marks both the new and the confirmation field; an equal prefix of a different
        // length counts as a mismatch.
        QTest::addRow("last two digits differ")           << u"8362"_s << u"1234"_s << u"1243"_s << u"nf"_s << u"Password does not match"_s;
        QTest::addRow("confirmation shorter")             << u"8362"_s << u"1234"_s << u"12"_s   << u"nf"_s << u"Password does not match"_s;
        QTest::addRow("empty confirmation")               << u"8362"_s << u"1234"_s << u""_s     << u"f"_s  << u"\"PIN code is required"_s;
        QTest::addRow("all valid")                        << u"8362"_s << u"1234"_s << u"1234"_s << u""_s   << QString();
        // Neither equality with the old PIN nor the length of "12" is rejected by submit.
        QTest::addRow("new PIN may equal the old")        << u"8362"_s << u"8362"_s << u"8362"_s << u""_s   << QString();
        QTest::addRow("length is not checked here")       << u"8362"_s << u"12"_s   << u"12"_s   << u""_s   << QString();
        // clang-format on
    }
    // The valid flag is derived from marked alone: for example "nf" gives submit false, newValid
    // and confirmValid false, currentValid true, no accepted signal, the error toast and an
    // unchanged store.
    void pinRules()
    {
        QFETCH(QString, current);
        QFETCH(QString, newPin);
        QFETCH(QString, confirm);
        QFETCH(QString, marked);
        QFETCH(QString, message);
        SettingLockController form(*m_storage, util());
        QSignalSpy accepted(&form, &SettingLockController::accepted);

        const bool valid = marked.isEmpty();
        QCOMPARE(form.submit(current, newPin, confirm), valid);
        QCOMPARE(form.currentValid(), !marked.contains(u'c'));
        QCOMPARE(form.newValid(), !marked.contains(u'n'));
        QCOMPARE(form.confirmValid(), !marked.contains(u'f'));
        QCOMPARE(accepted.size(), valid ? 1 : 0);
        QCOMPARE(util().toasts().text(),
                 valid ? u"Your parent account password changed successfully"_s : message);
        // In failing rows the key is still empty, yet 8362 was accepted as the current PIN, so the
        // shipped PIN is not read from this stored value.
        QCOMPARE(m_storage->getCoreData(StoreKeys::kLockCode), valid ? newPin : QString());
        if (valid) {
            // The portal call is asynchronous, so it is polled until one decoded request arrives.
            QTRY_COMPARE(m_portal->decodedRequests.size(), 1);
            const QJsonObject sent = m_portal->decodedRequests.first();
            QCOMPARE(sent.value(u"mac_address"_s).toString(), u"86:3b:08:bc:e5:e0"_s);
            QCOMPARE(sent.value(u"app_type"_s).toString(), u"windows"_s);
            QCOMPARE(sent.value(u"pin_code"_s).toString(), newPin);
        } else {
            // A stray request would also arrive asynchronously, so events run for a while before
            // the check that nothing was sent.
            QTest::qWait(50);
            QCOMPARE(m_portal->hits(), QStringList());
        }
    }

    // A later try starts from all fields valid, and the PIN checked is the one in force.
    void marksAreRedrawnAndTheNewPinRules()
    {
        SettingLockController form(*m_storage, util());
        QVERIFY(!form.submit(u"8362"_s, u"1234"_s, u"1243"_s));
        QVERIFY(!form.newValid() && !form.confirmValid());
        // This try has fields n and f valid again although the previous submit marked them: every
        // submit recomputes all three marks.
        QVERIFY(!form.submit(u""_s, u"1234"_s, u"1234"_s));
        QVERIFY(!form.currentValid());
        QVERIFY(form.newValid() && form.confirmValid());
        QVERIFY(form.submit(u"8362"_s, u"1234"_s, u"1234"_s));
        QVERIFY(form.currentValid() && form.newValid() && form.confirmValid());
        // The PIN read back through the util repository is the one just stored, so the check on
        // the next submit uses it.
        QCOMPARE(util().getLockCode(), u"1234"_s);
        // The old PIN no longer opens the form, and the prompt takes the new one.
        QVERIFY(!form.submit(u"8362"_s, u"5555"_s, u"5555"_s));
        QCOMPARE(form.currentValid(), false);
        QVERIFY(form.submit(u"1234"_s, u"5555"_s, u"5555"_s));
        QCOMPARE(m_storage->getCoreData(StoreKeys::kLockCode), u"5555"_s);
    }

    // The local PIN is changed whatever the portal says, and the form does not wait for it.
    void portalFailureIsNotReported_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addRow("server error") << u"500"_s;
        QTest::addRow("silent") << u"silent"_s;
    }
    void portalFailureIsNotReported()
    {
        QFETCH(QString, behaviour);
        // A local portal replaces the one from init, and apiUrl is pointed at it, so only this
        // route's failure or silence is seen.
        FakePortal portal;
        if (behaviour == u"500")
            portal.fail(QString::fromLatin1(kPinRoute));
        else
            portal.silent(QString::fromLatin1(kPinRoute));
        appGlobals().apiUrl = portal.base(u"/api/"_s);
        SettingLockController form(*m_storage, util());
        QSignalSpy accepted(&form, &SettingLockController::accepted);
        // submit returns true synchronously, with no waiting on the portal.
        QVERIFY(form.submit(u"8362"_s, u"2468"_s, u"2468"_s));
        // Closed and toasted at once, before the portal has answered anything.
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(util().toasts().text(), u"Your parent account password changed successfully"_s);
        QCOMPARE(util().getLockCode(), u"2468"_s);
        // The request is still sent; its failure or missing reply has no effect on the form.
        QTRY_COMPARE(portal.hits().size(), 1);
    }

    void messagesAreTranslated()
    {
        // Translations are looked up by key; "password_not_match" replaces the mismatch toast and
        // "parent_account_password_changed" the success text.
        LanguageStrings::install(
            QJsonObject{{u"password_not_match"_s, u"Les codes diffèrent"_s},
                        {u"parent_account_password_changed"_s, u"Code parental changé"_s}});
        SettingLockController form(*m_storage, util());
        form.submit(u"8362"_s, u"1234"_s, u"4321"_s);
        QCOMPARE(util().toasts().text(), u"Les codes diffèrent"_s);
        // changedMessage is static and reads the installed strings, not a text captured when the
        // form was built.
        QCOMPARE(SettingLockController::changedMessage(), u"Code parental changé"_s);
    }

    // ---- hidden categories -------------------------------------------------------------

    void hideListLeavesOutPseudoCategories()
    {
        // Only the playlist's own groups become rows; the ids listed below are checked to be
        // absent from the model's categories.
        loadCatalogue();
        LockCategoryController live(*m_content, *m_storage);
        live.setContentTypeValue(int(ContentsType::channel));
        QStringList listed = rows(live).keys();
        listed.sort();
        QCOMPARE(listed, (QStringList{u"News"_s, u"Sport"_s}));
        for (const CategoryPtr &category : live.model().categories())
            QVERIFY(!QStringList({u"all"_s, u"recent"_s, u"continue-watching"_s, u"favorites"_s})
                         .contains(category->id));
        LockCategoryController movies(*m_content, *m_storage);
        movies.setContentTypeValue(int(ContentsType::movie));
        listed = rows(movies).keys();
        listed.sort();
        QCOMPARE(listed, (QStringList{u"Drama"_s, u"Films"_s}));
    }

    // Each step ticks or unticks a row of one kind ("live:Sport"), "ok" stores and "cancel"
    // drops the ticks; then the stored text.
    void toggling_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("steps");
        // Titles are turned into category ids when checked; entries that are not titles, such as
        // "zz", are compared as they stand.
        QTest::addColumn<QStringList>("expected"); // ids by title, then other stored ids
        // clang-format off
        QTest::addRow("tick one")                   << QString()   << QStringList{u"live:Sport"_s, u"ok"_s}                          << QStringList{u"Sport"_s};
        // Ids are stored in tick order, Sport before News, not in row order.
        QTest::addRow("ticks kept in their order")  << QString()   << QStringList{u"live:Sport"_s, u"live:News"_s, u"ok"_s}          << QStringList{u"Sport"_s, u"News"_s};
        QTest::addRow("tick twice is no tick")      << QString()   << QStringList{u"live:Sport"_s, u"live:Sport"_s, u"ok"_s}         << QStringList{};
        QTest::addRow("cancel keeps the stored")    << u"zz"_s     << QStringList{u"live:Sport"_s, u"cancel"_s}                      << QStringList{u"zz"_s};
        // Ids already stored that match no row of this kind are kept, and the new tick is appended
        // after them.
        QTest::addRow("other ids stay")             << u"zz,yy"_s  << QStringList{u"movie:Films"_s, u"ok"_s}                         << QStringList{u"zz"_s, u"yy"_s, u"Films"_s};
        // Live and movie dialogs write the same key, so the second save appends Drama to News
        // instead of replacing it.
        QTest::addRow("kinds share one list")       << QString()   << QStringList{u"live:News"_s, u"ok"_s, u"movie:Drama"_s, u"ok"_s} << QStringList{u"News"_s, u"Drama"_s};
        // clang-format on
    }
    void toggling()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        loadCatalogue();
        m_storage->saveStringData(StoreKeys::kLockedChannels, stored);
        // Maps title to id across both kinds; this works because no title occurs in both.
        QHash<QString, QString> ids;
        for (const auto *list :
             {&m_content->state().channelCategories, &m_content->state().movieCategories}) {
            for (const CategoryPtr &category : *list)
                ids.insert(category->title, category->id);
        }

        // A dialog is made for each kind, as the settings rows make them.
        std::unique_ptr<LockCategoryController> dialog;
        // A dialog is built on the first tick after an "ok" or "cancel", and its kind comes from
        // that step only; later ticks reuse it until the next "ok" or "cancel".
        for (const QString &step : std::as_const(steps)) {
            if (step == u"ok") {
                dialog->save();
                dialog.reset();
            } else if (step == u"cancel") {
                // Destroying the dialog without save leaves the stored text unchanged.
                dialog.reset();
            } else {
                // "movie:Films" splits into kind "movie" and title "Films"; section(u':', 1) keeps
                // everything after the first colon.
                const QString kind = step.section(u':', 0, 0);
                const QString title = step.section(u':', 1);
                if (!dialog) {
                    dialog = std::make_unique<LockCategoryController>(*m_content, *m_storage);
                    dialog->setContentTypeValue(
                        int(kind == u"live" ? ContentsType::channel : ContentsType::movie));
                }
                const int row = rowOf(*dialog, title);
                QVERIFY(row >= 0);
                // A title the map lacks reads as false, but the row check above already guarantees
                // it is present.
                const bool before = rows(*dialog).value(title);
                dialog->toggle(row);
                QCOMPARE(rows(*dialog).value(title), !before);
            }
        }
        QStringList expectedIds;
        for (const QString &entry : std::as_const(expected))
            expectedIds.append(ids.value(entry, entry));
        // Expected ids are joined with commas; an empty list gives the empty text that "tick twice
        // is no tick" expects.
        QCOMPARE(m_storage->getStringData(StoreKeys::kLockedChannels), expectedIds.join(u','));
    }

    // A dialog opened again shows what was stored; unticking all stores the empty text.
    void ticksComeFromTheStoredList()
    {
        loadCatalogue();
        LockCategoryController first(*m_content, *m_storage);
        // The playlist has no series groups, so this kind has no rows.
        first.setContentTypeValue(int(ContentsType::series));
        QCOMPARE(first.model().rowCount(), 0);
        // The same controller is switched to channels, and its rows are rebuilt for the new kind.
        first.setContentTypeValue(int(ContentsType::channel));
        first.toggle(rowOf(first, u"News"_s));
        first.toggle(rowOf(first, u"Sport"_s));
        first.save();

        LockCategoryController again(*m_content, *m_storage);
        again.setContentTypeValue(int(ContentsType::channel));
        QCOMPARE(rows(again), (QMap<QString, bool>{{u"News"_s, true}, {u"Sport"_s, true}}));
        again.toggle(rowOf(again, u"News"_s));
        again.toggle(rowOf(again, u"Sport"_s));
        again.save();
        // After both rows are unticked, the stored text is empty rather than absent.
        QCOMPARE(m_storage->getStringData(StoreKeys::kLockedChannels), QString());
        // Nothing saved here reaches the movie list read back through the storage repository.
        QCOMPARE(m_storage->getLockedCategories(ContentsType::movie), QStringList());
    }

    // A tick changes its row only: the view keeps the row's delegate and its focus.
    void toggleChangesOneRow()
    {
        loadCatalogue();
        LockCategoryController live(*m_content, *m_storage);
        live.setContentTypeValue(int(ContentsType::channel));
        QSignalSpy resets(live.categoriesModel(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(live.categoriesModel(), &QAbstractItemModel::dataChanged);
        // Index 1 changes a row, while -1 and rowCount fall outside the rows, so only one
        // dataChanged arrives and there is no reset.
        live.toggle(1);
        live.toggle(-1);
        live.toggle(live.model().rowCount());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 1);
        // The signal's first argument is the top-left index, which must be row 1.
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
    }

    // A category hidden in the settings is gone from the lists built afterwards: the home
    // panels, the live TV page and the list pages.
    void hiddenCategoryIsGoneFromListsBuiltNext()
    {
        loadCatalogue();
        // Built before anything is hidden, to show that Sport is in the live panel at first.
        HomeController homeBefore(*m_content, *m_storage, util());
        QVERIFY(panelTitles(homeBefore.panelCategories(0)).contains(u"Sport"_s));

        LockCategoryController live(*m_content, *m_storage);
        live.setContentTypeValue(int(ContentsType::channel));
        live.toggle(rowOf(live, u"Sport"_s));
        live.save();
        LockCategoryController movies(*m_content, *m_storage);
        movies.setContentTypeValue(int(ContentsType::movie));
        movies.toggle(rowOf(movies, u"Drama"_s));
        movies.save();

        // A new controller built after the saves; the test checks only lists built after the
        // change.
        HomeController home(*m_content, *m_storage, util());
        // Panel 0 holds the live groups and panel 1 the movie groups.
        QVERIFY(!panelTitles(home.panelCategories(0)).contains(u"Sport"_s));
        QVERIFY(panelTitles(home.panelCategories(0)).contains(u"News"_s));
        QVERIFY(!panelTitles(home.panelCategories(1)).contains(u"Drama"_s));
        QVERIFY(panelTitles(home.panelCategories(1)).contains(u"Films"_s));

        // The list pages read the same stored list, so hidden categories are left out there too.
        ChannelsController channels(*m_content, service<ContentRepository>(), *m_storage, util(),
                                    nullptr);
        QVERIFY(!titles(channels.categories()).contains(u"Sport"_s));
        QVERIFY(titles(channels.categories()).contains(u"News"_s));

        ContentListController list(*m_content, service<ContentRepository>(), *m_storage, util());
        // The movie categories are built for the list only after the content type is set.
        list.setContentType(ContentsType::movie);
        QVERIFY(!titles(list.categories()).contains(u"Drama"_s));
        QVERIFY(titles(list.categories()).contains(u"Films"_s));
    }
};

QTEST_MAIN(TestParentalControl)
#include "tst_parental_control.moc"
