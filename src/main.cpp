#include <cstdio>
#include <optional>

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

// --help and --version are answered before anything graphical starts: the GUI
// application aborts where there is no display, and neither answer needs one.
std::optional<int> answerCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Vantri: live TV, films and series from your playlists."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Unknown options are left alone: Qt's own (-platform, -style, ...) are the GUI
    // application's to read.
    parser.parse(arguments);
    if (parser.isSet(help)) {
        std::fputs(qUtf8Printable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("vantri %s\n", BuildSettings::kProjectVersion);
        return 0;
    }
    return std::nullopt;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("vantri"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::kProjectVersion));
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;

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
