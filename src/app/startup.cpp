/*
 * Runs the fallible start-up steps in order, each returning a VoidResult so the first failure
 * stops the rest. Services are set up synchronously, the data folder is created and its path
 * stored in the globals, and storage is opened on it. libmpv is then probed, and the bundled
 * environment file supplies the version. showRootView loads the QML root, puts the version in the
 * title and places a fixed-size window on the screen under the pointer.
 */
#include "app/startup.h"

#include <clocale>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QStandardPaths>

#include <mpv/client.h>
#include <qcoro/qcorotask.h>

#include "repositories/register_services.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/app_globals.h"
#include "shared/config/service_locator.h"
#include "views/app/image_network.h"
#include "views/qml_types.h"

namespace {
constexpr QSize kWindowSize(1280, 720);

// Creates localData under the application data location and records its path in the globals;
// mkpath also succeeds when the folder already exists.
VoidResult createDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return Error{Error::Kind::Io, QStringLiteral("no application-support directory")};
    const QString path = base + QStringLiteral("/localData");
    if (!QDir().mkpath(path))
        return Error{Error::Kind::Io, QStringLiteral("cannot create ") + path};
    appGlobals().localDataPath = path;
    return success();
}

// Proves that the player engine can be created and initialised on this machine.
VoidResult initPlayerEngine()
{
    // libmpv refuses to start under a locale whose decimal point is not ".".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle)
        return Error{Error::Kind::Io,
                     QStringLiteral("the player engine (libmpv) could not be loaded")};
    // Null video and audio outputs let the probe start the engine without opening a window or a
    // sound device; the handle is destroyed right after initialisation.
    mpv_set_option_string(handle, "vo", "null");
    mpv_set_option_string(handle, "ao", "null");
    mpv_set_option_string(handle, "ytdl", "no");
    const int status = mpv_initialize(handle);
    mpv_terminate_destroy(handle);
    if (status < 0)
        return Error{Error::Kind::Io,
                     QStringLiteral("the player engine (libmpv) failed to start: ") +
                         QString::fromUtf8(mpv_error_string(status))};
    return success();
}

VoidResult loadEnvironment()
{
    // The file is read from the Qt resources, not the disk, so its content is whatever was built
    // into the application.
    QFile file(QStringLiteral(":/.env"));
    if (!file.open(QIODevice::ReadOnly))
        return Error{Error::Kind::Io, QStringLiteral("the environment file .env is missing")};
    const auto values = parseEnvironment(file.readAll());
    const QString version = values.value(QStringLiteral("APP_VERSION"));
    if (version.isEmpty())
        return Error{Error::Kind::Parse, QStringLiteral("the environment file has no APP_VERSION")};
    appGlobals().appVersion = version;
    return success();
}

QScreen *screenUnderPointer()
{
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}
} // namespace

QHash<QString, QString> parseEnvironment(const QByteArray &text)
{
    QHash<QString, QString> values;
    // Example: " KEY = a=b " gives KEY -> "a=b", since only the first '=' splits. Lines starting
    // with '#', lines without '=' and lines with an empty key ("=x") are skipped, and a repeated
    // key keeps its last value.
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        if (line.isEmpty() || line.startsWith('#') || equals <= 0)
            continue;
        values.insert(QString::fromUtf8(line.left(equals).trimmed()),
                      QString::fromUtf8(line.mid(equals + 1).trimmed()));
    }
    return values;
}

QString framedMessage(const QString &message)
{
    // For "Hi" the border is six asterisks, matching the width of "* Hi *".
    const QString line(message.size() + 4, u'*');
    return line + u'\n' + QStringLiteral("* ") + message + QStringLiteral(" *\n") + line + u'\n';
}

VoidResult prepareRun()
{
    // waitFor blocks until the services coroutine completes, so every later step can look services
    // up.
    QCoro::waitFor(setUpServices());
    if (auto folder = createDataFolder(); !folder)
        return folder;
    // The data folder has to exist first: the box store is opened on the path it placed in the
    // globals.
    auto &storage = service<StorageRepository>();
    storage.initBoxStore(appGlobals().localDataPath);
    if (auto core = storage.initCoreStorage(); !core) {
        // Every run holds its core box until it ends.
        if (core.error().kind == Error::Kind::Locked)
            return Error{Error::Kind::Locked, QStringLiteral("Vantri is already running.")};
        return core;
    }
    if (auto engine = initPlayerEngine(); !engine)
        return engine;
    return loadEnvironment();
}

Result<QQuickWindow *> showRootView(QQmlApplicationEngine &engine)
{
    // QML types are registered before the load so Main.qml can resolve them.
    registerQmlTypes();
    // Outlives every engine: their picture loaders may ask it for managers until they go.
    static ImageNetworkFactory imageNetwork;
    engine.setNetworkAccessManagerFactory(&imageNetwork);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantri/Main.qml")));
    auto *window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return Error{Error::Kind::Io, QStringLiteral("the root view could not be loaded")};

    window->setTitle(QStringLiteral("Vantri v") + appGlobals().appVersion);
    // Equal minimum and maximum sizes make the window not resizable by the user.
    window->setMinimumSize(kWindowSize);
    window->setMaximumSize(kWindowSize);
    window->resize(kWindowSize);
    const QRect area = screenUnderPointer()->geometry();
    // The screen geometry includes its offset on the virtual desktop, so the window is centred on
    // that screen. A 1920x1080 screen at the origin has centre (959, 539), which gives position
    // (319, 179).
    window->setPosition(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
    window->show();
    return window;
}
