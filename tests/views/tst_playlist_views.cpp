// Qt Quick tests of the playlist page, run against the real root view with two playlists
// in the playlist state.

#include <QtQuickTest>

#include "quick_root.h"
#include "shared/config/app_globals.h"

// Fills the root view's playlist state before any QML test runs: two playlists, the second one
// selected.
class PlaylistViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // When the root view cannot be prepared, nothing below runs.
        if (!m_quick.prepare(engine))
            return;
        appGlobals().macAddress = QStringLiteral("86:3b:08:bc:e5:e0");
        appGlobals().deviceKey = QStringLiteral("412735");
        QList<PlayListPtr> list;
        for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")}) {
            auto model = std::make_shared<PlayListModel>();
            model->id = id;
            model->url = QStringLiteral("http://127.0.0.1:1/") + id;
            model->title = QStringLiteral("Playlist ") + id;
            list.append(model);
        }
        // The list is given before the selection, which names playlist "2" from it.
        m_quick.root().updatePlayList(list);
        m_quick.root().selectPlayList(QStringLiteral("2"), true);
    }
    void cleanupTestCase() { m_quick.reset(); }

private:
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(playlist_views, PlaylistViewsSetup)
#include "tst_playlist_views.moc"
