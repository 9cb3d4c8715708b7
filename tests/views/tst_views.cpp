// Qt Quick tests of the shared controls and screens, run against the real root view.

#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "test_services.h"
#include "views/app/my_app.h"
#include "views/qml_types.h"

class ViewsSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (!m_services) {
            m_services = std::make_unique<TestServices>();
            m_services->openStorage();
            m_root = std::make_unique<MyApp>();
            registerQmlTypes();
        }
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void cleanupTestCase()
    {
        m_root.reset();
        m_services.reset();
    }

private:
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<MyApp> m_root;
};

QUICK_TEST_MAIN_WITH_SETUP(views, ViewsSetup)
#include "tst_views.moc"
