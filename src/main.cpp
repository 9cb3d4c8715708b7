#include <cstdio>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/logger_setup.h"
#include "app/startup.h"
#include "shared/config/service_locator.h"
#include "views/app/my_app.h"

namespace {
int failStart(const Error &error)
{
    std::fputs(qUtf8Printable(framedMessage(error.message)), stderr);
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vantri"));
    QGuiApplication::setOrganizationName(QString());

    initRootLogger();
    if (auto prepared = prepareRun(); !prepared)
        return failStart(prepared.error());

    int code = 0;
    {
        MyApp root;
        QQmlApplicationEngine engine;
        auto window = showRootView(engine);
        if (!window)
            return failStart(window.error());
        code = QGuiApplication::exec();
    }
    ServiceLocator::instance().reset();
    return code;
}
