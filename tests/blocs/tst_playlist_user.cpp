/*
 * Checks the order and contents of the states emitted by PlayListBloc and UserBloc. The
 * FakeViewContext stands in for the view, and its list and loads fields show whether a selection
 * ran activation. An UPDATE or EXPIRE_UPDATE state is emitted at once, and the matching UPDATED
 * state only after the event loop runs, which is why QTRY waits for it. PlayListState equality
 * compares playlist records by pointer, so a test must reuse the same list object to get an equal
 * state.
 */
#include <QJsonObject>
#include <QTest>

#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "fake_view_context.h"
#include "repositories/playlist/playlist_repository.h"
#include "state_recorder.h"
#include "test_services.h"

using namespace Qt::StringLiterals;

namespace {
using P = PlayListProcessStatus;
using U = UserProcessStatus;

PlayListPtr playlist(const QString &id)
{
    // fromJson's result is dereferenced with no check, so a JSON object it rejected would break
    // the test.
    return *PlayListModel::fromJson(QJsonObject{{u"id"_s, id}, {u"url"_s, u"http://h/"_s + id}});
}
} // namespace

class TestPlayListUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_storage = &m_services->openStorage();
    }
    void cleanup() { m_services.reset(); }

    void updateEmitsUpdateThenUpdated()
    {
        FakeViewContext context;
        PlayListBloc bloc(service<PlaylistRepository>(), context);
        StateRecorder recorder(bloc);
        const QList<PlayListPtr> list{playlist(u"1"_s), playlist(u"2"_s)};
        bloc.updatePlayList(list);
        // Only UPDATE has arrived right after the call; UPDATED needs the event loop, which
        // QTRY_COMPARE spins.
        QCOMPARE(recorder.states().size(), 1);
        QCOMPARE(recorder.states().at(0), (PlayListState{P::UPDATE, {}, {}}));
        QTRY_COMPARE(recorder.states().size(), 2);
        QCOMPARE(recorder.states().at(1), (PlayListState{P::UPDATED, list, {}}));

        // The same list again is still announced, as UPDATE then UPDATED.
        bloc.updatePlayList(list);
        QTRY_COMPARE(recorder.states().size(), 4);
        QCOMPARE(recorder.states().at(2).status, P::UPDATE);
        QCOMPARE(recorder.states().at(3), (PlayListState{P::UPDATED, list, {}}));
    }

    void statesCompareRecordsByIdentity()
    {
        const QList<PlayListPtr> one{playlist(u"1"_s)};
        // Built from equal JSON but holding a separate object, so states holding it do not equal
        // states holding `one`.
        const QList<PlayListPtr> equalButOther{playlist(u"1"_s)};
        QVERIFY((PlayListState{P::UPDATED, one, {}} == PlayListState{P::UPDATED, one, {}}));
        QVERIFY(
            !(PlayListState{P::UPDATED, one, {}} == PlayListState{P::UPDATED, equalButOther, {}}));
        // Braced-empty and an explicitly empty QList<PlayListPtr> do not compare equal here.
        QVERIFY(!(PlayListState{P::UPDATED, {}, {}} ==
                  PlayListState{P::UPDATED, QList<PlayListPtr>(), {}}));
    }

    void alreadySelectedEmitsAtOnce()
    {
        FakeViewContext context;
        context.list = {playlist(u"1"_s)};
        PlayListBloc bloc(service<PlaylistRepository>(), context);
        StateRecorder recorder(bloc);
        bloc.selectPlayList(u"1"_s, true);
        // Because id "1" is already in the context's list with the flag set, SELECTED comes at
        // once, with no pending state before it.
        QCOMPARE(recorder.states(), QList<PlayListState>({{P::SELECTED, {}, u"1"_s}}));
        // No activation ran: nothing was logged into, loaded or stored.
        QVERIFY(context.loads.isEmpty());
        QCOMPARE(m_storage->getCoreData(u"recent-playlist-id"_s), QString());
    }

    void selectionRunsActivationFirst()
    {
        FakeViewContext context; // no playlists: activation has nothing to do
        PlayListBloc bloc(service<PlaylistRepository>(), context);
        StateRecorder recorder(bloc);
        bloc.selectPlayList(u"9"_s, false);
        // Needs QTRY because SELECTED only arrives after activation runs.
        QTRY_COMPARE(recorder.states(), QList<PlayListState>({{P::SELECTED, {}, u"9"_s}}));
    }

    void expiryUpdateIsAPair()
    {
        UserBloc bloc;
        StateRecorder recorder(bloc);
        bloc.updateExpired(u"1700000000"_s);
        QCOMPARE(recorder.states(), QList<UserState>({{U::EXPIRE_UPDATE, {}}}));
        QTRY_COMPARE(recorder.states().size(), 2);
        QCOMPARE(recorder.states().at(1), (UserState{U::EXPIRE_UPDATED, u"1700000000"_s}));
        bloc.updateExpired(QString());
        QTRY_COMPARE(recorder.states().size(), 4);
        // EXPIRE_UPDATE still carries the old value; only EXPIRE_UPDATED has the new, empty one.
        QCOMPARE(recorder.states().at(2), (UserState{U::EXPIRE_UPDATE, u"1700000000"_s}));
        QCOMPARE(recorder.states().at(3), (UserState{U::EXPIRE_UPDATED, QString()}));
    }

private:
    std::unique_ptr<TestServices> m_services;
    StorageRepository *m_storage = nullptr;
};

QTEST_GUILESS_MAIN(TestPlayListUser)
#include "tst_playlist_user.moc"
