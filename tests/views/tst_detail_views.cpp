// Qt Quick tests of the detail page and the seasons page in a page stack, against the real
// root view: one page per Enter, the way back through the series state, the key map's
// scrolls and the progress the player saves. The playlist is an M3U one, so the pages make
// no request; the records come from a small fixture object.

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "blocs/episods/episods_bloc.h"
#include "quick_root.h"

using namespace Qt::StringLiterals;

// What the QML tests ask of C++: records to show.
class DetailFixtures : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE QVariant movie(const QString &trailer) const
    {
        auto record = std::make_shared<ContentModel>();
        record->id = u"7"_s;
        record->title = u"Movie 7"_s;
        record->rating = u"7.0"_s;
        record->setTrailer(trailer);
        return QVariant::fromValue(record);
    }
    // Series "s1" as the M3U parser groups it: `seasons` seasons of three episodes, ids
    // "e<season>-<n>".
    Q_INVOKABLE QVariant series(int seasons) const
    {
        auto record = std::make_shared<ContentModel>();
        record->id = u"s1"_s;
        record->title = u"Parsed show"_s;
        QList<SeasonPtr> seasonList;
        QList<EpisodPtr> episodes;
        for (int s = 1; s <= seasons; ++s) {
            auto season = std::make_shared<SeasonModel>();
            season->seasonNumber = QString::number(s);
            seasonList.append(season);
            for (int n = 1; n <= 3; ++n) {
                auto episode = std::make_shared<EpisodModel>();
                episode->id = u"e%1-%2"_s.arg(s).arg(n);
                episode->seriesId = record->id;
                episode->title = u"Episode %1"_s.arg(n);
                episode->season = season->seasonNumber;
                episodes.append(episode);
            }
        }
        record->addSeriesParts(seasonList, episodes);
        return QVariant::fromValue(record);
    }
};

class DetailViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine))
            appGlobals().isM3u = true;
        engine->rootContext()->setContextProperty(u"fixtures"_s, &m_fixtures);
    }
    void cleanupTestCase() { m_quick.reset(); }

private:
    DetailFixtures m_fixtures;
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(detail_views, DetailViewsSetup)

#include "tst_detail_views.moc"
