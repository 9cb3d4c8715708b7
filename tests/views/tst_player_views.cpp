// Qt Quick tests of the movie and episode player page in a page stack, against the real
// root view: keyboard focus, the resume prompt, the episode strip, and that the page's
// player does not outlive the page. The records come from a small fixture object; film 7
// is a real clip served from 127.0.0.1.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "blocs/episods/episods_bloc.h"
#include "catalogue/xtream_json.h"
#include "fake_http_server.h"
#include "quick_root.h"
#include "shared/config/app_globals.h"

using namespace Qt::StringLiterals;

// What the QML tests ask of C++: records to play, a loaded series, and whether an object
// still exists.
class PlayerFixtures : public QObject
{
    Q_OBJECT

public:
    // Film 7 of the account u/p on the fake server: ten seconds of picture.
    bool serveMedia()
    {
        const QString media = m_dir.filePath(u"clip.mkv"_s);
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"testsrc=size=160x120:rate=25:duration=10"_s, u"-c:v"_s, u"mpeg4"_s, media});
        if (!ffmpeg.waitForFinished(60'000) || ffmpeg.exitCode() != 0)
            return false;
        QFile file(media);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Made now: the setup object is made before the application and its event loop.
        m_server = std::make_unique<FakeHttpServer>();
        m_server->replyFile(u"/movie/u/p/7.mkv"_s, file.readAll(), "video/x-matroska");
        appGlobals().isM3u = false;
        appGlobals().xtreamHost = u"http://127.0.0.1:%1"_s.arg(m_server->port());
        appGlobals().xtreamUsername = u"u"_s;
        appGlobals().xtreamPassword = u"p"_s;
        return true;
    }

    Q_INVOKABLE QVariant movie(double progress) const
    {
        auto record = std::make_shared<ContentModel>();
        record->id = u"7"_s;
        record->title = u"Movie 7"_s;
        record->extension = u"mkv"_s;
        record->progress = progress;
        return QVariant::fromValue(record);
    }

    // Series 40 with one season of five episodes, 101 to 105; `selected` is highlighted.
    Q_INVOKABLE bool loadSeries(int selected) const
    {
        EpisodsBloc *episods = MyApp::instance()->episods();
        JsonMap map;
        map.insertText("id"_ba, u"40"_s);
        map.insertText("category_id"_ba, u"1"_s);
        map.insertText("title"_ba, u"Show"_s);
        const QByteArray details = "{\"seasons\":[],\"episodes\":{\"1\":["
                                   "{\"id\":\"101\",\"title\":\"E1\",\"season\":1,\"info\":{}},"
                                   "{\"id\":\"102\",\"title\":\"E2\",\"season\":1,\"info\":{}},"
                                   "{\"id\":\"103\",\"title\":\"E3\",\"season\":1,\"info\":{}},"
                                   "{\"id\":\"104\",\"title\":\"E4\",\"season\":1,\"info\":{}},"
                                   "{\"id\":\"105\",\"title\":\"E5\",\"season\":1,\"info\":{}}]}}";
        episods->loadEpisods(*ContentModel::fromJson(map), *XtreamJson::parseObject(details));
        if (!waitFor([episods] { return episods->state().status == EpisodsProcessStatus::LOADED; }))
            return false;
        episods->selectEpisod(false, selected);
        return waitFor([episods, selected] { return episods->selectedEpisodIndex() == selected; });
    }

    Q_INVOKABLE QVariant episod(const QString &id) const
    {
        for (const EpisodPtr &episod : MyApp::instance()->episods()->state().episods) {
            if (episod->id == id)
                return QVariant::fromValue(episod);
        }
        return {};
    }

    Q_INVOKABLE void track(QObject *object) { m_tracked = object; }
    Q_INVOKABLE bool trackedAlive() const { return !m_tracked.isNull(); }

private:
    template<typename Done>
    static bool waitFor(Done done)
    {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QPointer<QObject> m_tracked;
    QTemporaryDir m_dir;
    std::unique_ptr<FakeHttpServer> m_server;
};

class PlayerViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine) && !m_fixtures.serveMedia())
            qFatal("no test clip");
        engine->rootContext()->setContextProperty(u"fixtures"_s, &m_fixtures);
    }
    void cleanupTestCase() { m_quick.reset(); }

private:
    PlayerFixtures m_fixtures;
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(player_views, PlayerViewsSetup)
#include "tst_player_views.moc"
