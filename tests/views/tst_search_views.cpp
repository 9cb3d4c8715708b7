// Qt Quick tests of the search page, run against the real root view and a small M3U
// catalogue with adult categories and titles.

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "fake_http_server.h"
#include "quick_root.h"
#include "search_catalogue.h"

using namespace Qt::StringLiterals;

class SearchViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine)) {
            m_server = std::make_unique<FakeHttpServer>();
            m_server->reply(u"/search.m3u"_s, 200, search_catalogue::playlist(), "audio/x-mpegurl");
        }
        engine->rootContext()->setContextProperty(u"searchPlaylistUrl"_s,
                                                  m_server->url(u"/search.m3u"_s));
    }
    void cleanupTestCase()
    {
        m_quick.reset();
        m_server.reset();
    }

private:
    std::unique_ptr<FakeHttpServer> m_server;
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(search_views, SearchViewsSetup)
#include "tst_search_views.moc"
