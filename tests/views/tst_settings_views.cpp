// Qt Quick tests of the settings list in the home screen's settings panel, run against the
// real root view with two stored languages.

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include "quick_root.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/storage/store_keys.h"
#include "shared/config/app_globals.h"

using namespace Qt::StringLiterals;

class SettingsViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (m_quick.prepare(engine)) {
            appGlobals().macAddress = u"86:3b:08:bc:e5:e0"_s;
            appGlobals().deviceKey = u"412735"_s;
            appGlobals().languageCode = u"en"_s;
            // The language tables as the portal stores them.
            service<StorageRepository>().saveCoreData(
                StoreKeys::kLanguages,
                uR"([{"code":"en","name":"English","words":{}},)"
                uR"({"code":"fr","name":"Français","words":{"change_playlist":"Changer de liste",)"
                uR"("change_language":"Changer de langue","theme":"Thème"}},)"
                uR"({"code":"es","name":"Español","words":{}}])"_s);
        }
        engine->rootContext()->setContextProperty(u"screenshotDir"_s,
                                                  QDir::current().filePath(u"screenshots"_s));
        QDir::current().mkpath(u"screenshots"_s);
    }
    void cleanupTestCase() { m_quick.reset(); }

private:
    QuickRoot m_quick;
};

QUICK_TEST_MAIN_WITH_SETUP(settings_views, SettingsViewsSetup)
#include "tst_settings_views.moc"
