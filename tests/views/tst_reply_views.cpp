// Qt Quick tests of the catch-up pages, run against the real root view and a fake Xtream
// server whose catalogue has archived channels (the M3U sample of tst_views has none).

#include <memory>
#include <vector>

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QUrlQuery>
#include <QtQuickTest>

#include "fake_http_server.h"
#include "quick_root.h"
#include "shared/config/app_globals.h"
#include "xtream_answers.h"

using namespace Qt::StringLiterals;

using namespace xtream_answers;

// Setup object for the Qt Quick tests: its slots run around the QML test cases, so the root view,
// the fake Xtream server and the API address are all in place before the first QML test runs.
class ReplyViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // The server is made and the Xtream address is set only when the root view prepares; otherwise
    // neither happens. The address carries the fixed credentials u and p as its query.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine)) {
            m_server = std::make_unique<FakeHttpServer>();
            // Every call to player_api.php reaches answer with the query parsed from the request
            // URL. The lambda captures this, so the handler relies on the setup object still being
            // alive.
            m_server->handle(u"/player_api.php"_s, [this](const QHttpServerRequest &request,
                                                          QHttpServerResponder &&responder) {
                answer(QUrlQuery(request.url()), std::move(responder));
            });
            appGlobals().xtreamApiUrl =
                m_server->url(u"/player_api.php"_s).toString() + u"?username=u&password=p"_s;
        }
    }
    // Teardown order: held guide requests are answered first, then the root view is reset, then
    // the held responders are dropped, and the server goes last.
    void cleanupTestCase()
    {
        // Requests still waiting end before the services they run on.
        for (auto &responder : m_held)
            responder->write("{}", "application/json");
        m_quick.reset();
        m_held.clear();
        m_server.reset();
    }

private:
    // News: two archived channels and one without; Sport: none; Kids: one whose guide never
    // comes; Documentary: one whose guide fails.
    void answer(const QUrlQuery &query, QHttpServerResponder &&responder)
    {
        // The Xtream action picks the reply: categories, streams, a guide table, or an empty list
        // for anything else.
        const QString action = query.queryItemValue(u"action"_s);
        if (action == u"get_live_categories") {
            QJsonArray categories;
            const QStringList names{u"News"_s, u"Sport"_s, u"Kids"_s, u"Documentary"_s};
            // Category ids are 20 + index, so News is 20, Sport 21, Kids 22 and Documentary 23.
            // The streams below refer to these ids.
            for (int i = 0; i < names.size(); ++i)
                categories.append(QJsonObject{{u"category_id"_s, QString::number(20 + i)},
                                              {u"category_name"_s, names.at(i)}});
            return responder.write(json(categories), "application/json");
        }
        // Each stream names its category by id: News (20) gets streams 1, 2 and 4, Sport 3, Kids 5
        // and Documentary 6. The flag matches the archive split given in the comment above answer.
        if (action == u"get_live_streams") {
            return responder.write(json(QJsonArray{stream(1, u"News 24"_s, u"20"_s, true),
                                                   stream(2, u"Local"_s, u"20"_s, false),
                                                   stream(3, u"Sport 1"_s, u"21"_s, false),
                                                   stream(4, u"World News"_s, u"20"_s, true),
                                                   stream(5, u"Cartoons"_s, u"22"_s, true),
                                                   stream(6, u"Nature"_s, u"23"_s, true)}),
                                   "application/json");
        }
        // Any action other than a guide table gets an empty JSON array.
        if (action != u"get_simple_data_table")
            return responder.write("[]", "application/json");
        // Guide requests are told apart by stream_id.
        const QString id = query.queryItemValue(u"stream_id"_s);
        // The Kids channel's responder is moved into m_held and not written, so its request stays
        // open until cleanupTestCase.
        if (id == u"5")
            return m_held.push_back(std::make_unique<QHttpServerResponder>(std::move(responder)));
        // The Documentary channel's guide answers 404 with an empty body.
        if (id == u"6")
            return responder.write("", "text/plain", QHttpServerResponder::StatusCode::NotFound);
        // Three days of programmes; the one at 10:00 on 4 March keeps no archive.
        const QJsonArray listings{
            listing(u"Morning"_s, u"2024-03-03 08:00:00"_s, u"2024-03-03 09:00:00"_s, true),
            listing(u"Evening"_s, u"2024-03-03 20:00:00"_s, u"2024-03-03 21:00:00"_s, true),
            listing(u"Breakfast"_s, u"2024-03-04 07:00:00"_s, u"2024-03-04 08:00:00"_s, true),
            listing(u"Talk"_s, u"2024-03-04 09:00:00"_s, u"2024-03-04 10:00:00"_s, true),
            listing(u"Live only"_s, u"2024-03-04 10:00:00"_s, u"2024-03-04 11:00:00"_s, false),
            listing(u"Late"_s, u"2024-03-04 23:00:00"_s, u"2024-03-05 00:30:00"_s, true),
            listing(u"Weather"_s, u"2024-03-05 06:00:00"_s, u"2024-03-05 06:10:00"_s, true)};
        // Streams 1 to 4 all get the same listings, wrapped in an epg_listings object.
        responder.write(json(QJsonObject{{u"epg_listings"_s, listings}}), "application/json");
    }

    // Created only when the root view prepares.
    std::unique_ptr<FakeHttpServer> m_server;
    QuickRoot m_quick;
    // Open responders for the guide that never comes; each one gets its reply in cleanupTestCase.
    std::vector<std::unique_ptr<QHttpServerResponder>> m_held;
};

// Registers the QML test run named reply_views with ReplyViewsSetup as its setup object.
QUICK_TEST_MAIN_WITH_SETUP(reply_views, ReplyViewsSetup)
#include "tst_reply_views.moc"
