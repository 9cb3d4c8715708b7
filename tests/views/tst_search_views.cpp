// Qt Quick tests of the search page, run against the real root view and a small M3U
// catalogue with adult categories and titles.

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "fake_http_server.h"
#include "search_catalogue.h"
#include "test_services.h"
#include "views/app/my_app.h"
#include "views/qml_types.h"

using namespace Qt::StringLiterals;

class SearchViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (!m_services) {
            m_services = std::make_unique<TestServices>();
            StorageRepository &storage = m_services->openStorage();
            m_root = std::make_unique<MyApp>();
            registerQmlTypes();
            if (!storage.initDataStroage(u"p1"_s))
                qFatal("cannot open a data box");
            m_server = std::make_unique<FakeHttpServer>();
            m_server->reply(u"/search.m3u"_s, 200, search_catalogue::playlist(), "audio/x-mpegurl");
        }
        engine->addImportPath(u"qrc:/qt/qml"_s);
        engine->rootContext()->setContextProperty(u"searchPlaylistUrl"_s,
                                                  m_server->url(u"/search.m3u"_s));
    }
    void cleanupTestCase()
    {
        m_root.reset();
        m_server.reset();
        m_services.reset();
    }

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<MyApp> m_root;
};

QUICK_TEST_MAIN_WITH_SETUP(search_views, SearchViewsSetup)
#include "tst_search_views.moc"
