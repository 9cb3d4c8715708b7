#include <cstdio>

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "app/logger_setup.h"
#include "app/startup.h"
#include "shared/config/build_settings.h"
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
    // A window asking for a redraw is served at once instead of after Qt's default 5 ms
    // wait: every video frame asks for one, and the wait would add to every channel switch.
    // Qt reads the value once, at the first redraw; it is taken out of the environment
    // after the first frame, so that the browser or anything else started later does not
    // inherit it.
    const bool ownIdleTime = !qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME");
    if (ownIdleTime)
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("vantri"));
    QGuiApplication::setOrganizationName(QString());
    QGuiApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::kProjectVersion));
    // Lets the desktop match the window to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vantri.Vantri"));
    {
        QCommandLineParser parser;
        parser.setApplicationDescription(
            QStringLiteral("Vantri: live TV, films and series from your playlists."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.process(app);
    }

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
        if (ownIdleTime) {
            QObject::connect(
                *window, &QQuickWindow::frameSwapped, &app,
                [] { qunsetenv("QT_QPA_UPDATE_IDLE_TIME"); }, Qt::SingleShotConnection);
        }
        code = QGuiApplication::exec();
    }
    ServiceLocator::instance().reset();
    return code;
}
