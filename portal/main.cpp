// vantri-portal: the device portal that the player asks at every start, and the website
// where users manage a device's playlists. See README.md for the options.

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include "portal_log.h"
#include "portal_server.h"
#include "shared/config/build_settings.h"

using namespace Qt::StringLiterals;
using namespace portal;

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the database is closed cleanly.
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vantri-portal"_s);
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildSettings::kProjectVersion));
    // The HTTP server's debug output prints request headers, session cookies included.
    QLoggingCategory::setFilterRules(u"qt.httpserver.debug=false"_s);

    auto parsed = parseServerArguments(app.arguments());
    if (!parsed) {
        std::fprintf(stderr, "vantri-portal: %s\nTry --help.\n",
                     qPrintable(parsed.error().message));
        return 2;
    }
    if (parsed->helpRequested || parsed->versionRequested) {
        const QString text =
            parsed->helpRequested
                ? parsed->helpText
                : u"vantri-portal %1\n"_s.arg(QCoreApplication::applicationVersion());
        std::fputs(qPrintable(text), stdout);
        return 0;
    }

    PortalServer server({parsed->settings, systemClock(), {}});
    auto started = server.start();
    if (!started) {
        std::fprintf(stderr, "vantri-portal: %s\n", qPrintable(started.error().message));
        return 1;
    }
    // Scripts and tests read the address from the first line, so it comes alone and now.
    std::printf("%s\n", qPrintable(*started));
    std::fflush(stdout);
    qCInfo(lcPortal).noquote() << "serving" << *started << "with data in"
                               << (parsed->settings.databaseUrl.isEmpty() ? parsed->settings.dataDir
                                                                          : u"PostgreSQL"_s);
    quitOnSignals(app);
    return app.exec();
}
