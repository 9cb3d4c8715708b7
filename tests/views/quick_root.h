#pragma once

// The root view behind a Qt Quick test: the test services with their store, the root
// object, the QML types, and the data box "p1" open. Made with the first engine (Qt Quick
// Test makes one per test file), gone at the end of the run.

#include <memory>

#include <QQmlEngine>
#include <QTest>

#include "test_services.h"
#include "views/app/my_app.h"
#include "views/qml_types.h"

class QuickRoot
{
public:
    // True the first time, when the caller sets up its own fixtures as well.
    bool prepare(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        if (m_root)
            return false;
        m_services = std::make_unique<TestServices>();
        StorageRepository &storage = m_services->openStorage();
        m_root = std::make_unique<MyApp>();
        registerQmlTypes();
        if (!storage.initDataStroage(QStringLiteral("p1")))
            qFatal("cannot open a data box");
        return true;
    }

    MyApp &root() { return *m_root; }

    // Work still queued for the root view runs before the root and the services go.
    void reset()
    {
        QTest::qWait(50);
        m_root.reset();
        m_services.reset();
    }

private:
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<MyApp> m_root;
};
