// Load on vantri-portal from a second process on loopback: playlist_info, the request every
// player sends at start, for many distinct devices at once.
//
//   round 1  "first start"   every device is new: the portal creates and stores it
//   round 2  "next start"    the same devices again: answers must name the same identity
// With --portal the tool starts the portals itself on free ports, and between the rounds
// kills them with SIGKILL and starts them again on the same data: every identity
// acknowledged in round 1 must come back unchanged in round 2. It does so three times in
// one run, so that the figures can be compared: one portal on an SQLite file, one portal
// on PostgreSQL, and two portals on that PostgreSQL with the requests spread over both
// (as behind a load balancer). PostgreSQL is a throwaway durable cluster (fsync on, as
// SQLite's commits are), skipped when its server programs are not installed.
// Prints requests per second, median and 99th percentile latency and errors per round.
//
//   bench_portal_load --portal build/portal/vantri-portal [--devices 1000] [--concurrency 32]
//   bench_portal_load --url http://127.0.0.1:8390 [--devices 1000] [--concurrency 32]

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QUuid>

#include "../portal/tests/support/temporary_cluster.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "shared/config/app_config.h"

using namespace Qt::StringLiterals;

namespace {

struct Identity
{
    QString mac;
    QString key;
    bool operator==(const Identity &) const = default;
};

struct RoundResult
{
    std::vector<double> latenciesMs;
    int errors = 0;
    double seconds = 0;
    QHash<QString, Identity> identities; // by device id
};

// Sends one request per item, `concurrency` at a time, the items taking the portals in
// turn: playlist_info for each device id, or the website's device page for each session
// cookie. QNetworkAccessManager opens at most six connections per server, so the load is
// spread over several.
class Round : public QObject
{
public:
    enum class Request {
        PlaylistInfo,
        DevicePage
    };

    Round(QStringList urls, QStringList devices, int concurrency,
          Request kind = Request::PlaylistInfo)
        : m_urls(std::move(urls))
        , m_devices(std::move(devices))
        , m_concurrency(concurrency)
        , m_kind(kind)
    {
        for (int i = 0; i < (concurrency + 5) / 6; ++i)
            m_managers.push_back(std::make_unique<QNetworkAccessManager>());
    }

    RoundResult run()
    {
        QElapsedTimer total;
        total.start();
        for (int i = 0; i < m_concurrency && m_next < m_devices.size(); ++i)
            sendNext(i);
        if (m_done < m_devices.size())
            m_loop.exec();
        m_result.seconds = total.nsecsElapsed() / 1e9;
        return std::move(m_result);
    }

private:
    void sendNext(int lane)
    {
        if (m_next >= m_devices.size())
            return;
        const QString &url = m_urls.at(m_next % m_urls.size());
        const QString device = m_devices.at(m_next++);
        QNetworkAccessManager &manager = *m_managers.at(size_t(lane) % m_managers.size());
        if (m_kind == Request::DevicePage) {
            QNetworkRequest page(QUrl(url + u"/device"_s));
            page.setRawHeader("Cookie", "vantri_session=" + device.toLatin1());
            track(manager.get(page), device, lane);
            return;
        }
        const QJsonObject request{{u"app_device_id"_s, device},
                                  {u"app_type"_s, u"windows"_s},
                                  {u"version"_s, u"1.0.0"_s}};
        const QString data = m_encoder.customEncode(
            QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        QNetworkRequest http(QUrl(url + u"/api/playlist_info"_s));
        http.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        track(
            manager.post(
                http, QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact)),
            device, lane);
    }

    void track(QNetworkReply *reply, const QString &device, int lane)
    {
        auto *timer = new QElapsedTimer;
        timer->start();
        connect(reply, &QNetworkReply::finished, this, [this, reply, timer, device, lane] {
            m_result.latenciesMs.push_back(timer->nsecsElapsed() / 1e6);
            delete timer;
            record(device, reply);
            reply->deleteLater();
            if (++m_done == m_devices.size())
                m_loop.quit();
            else
                sendNext(lane);
        });
    }

    void record(const QString &device, QNetworkReply *reply)
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_kind == Request::DevicePage) {
            // A lost session is sent back to the login page with 303.
            if (status != 200 || !reply->readAll().contains("action=\"/device/playlists/m3u\""))
                ++m_result.errors;
            return;
        }
        const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
        auto payload = m_encoder.customDecode(body.value("data"_L1).toString());
        if (status != 200 || !payload || !payload->has_value()) {
            ++m_result.errors;
            return;
        }
        const QJsonObject fields = (*payload)->toObject();
        const Identity identity{fields.value("mac_address"_L1).toString(),
                                fields.value("device_key"_L1).toString()};
        if (identity.mac.isEmpty() || identity.key.isEmpty())
            ++m_result.errors;
        else
            m_result.identities.insert(device, identity);
    }

    QStringList m_urls;
    QStringList m_devices;
    int m_concurrency;
    Request m_kind;
    qsizetype m_next = 0;
    qsizetype m_done = 0;
    DataEncodeRepository m_encoder{AppConfig().scrambleAlphabet()};
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_managers;
    RoundResult m_result;
    QEventLoop m_loop;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values.at(index);
}

void print(const QString &setup, const char *round, const RoundResult &result)
{
    std::printf("%-24s %-12s %6zu requests  %8.0f req/s  median %7.2f ms  p99 %7.2f ms  "
                "errors %d\n",
                qPrintable(setup), round, result.latenciesMs.size(),
                double(result.latenciesMs.size()) / result.seconds,
                percentile(result.latenciesMs, 0.5), percentile(result.latenciesMs, 0.99),
                result.errors);
    std::fflush(stdout);
}

// Starts a portal on a free port and returns its address from its first line.
QString startPortal(QProcess &process, const QString &program, const QStringList &arguments)
{
    process.setProgram(program);
    process.setArguments(QStringList{u"--listen"_s, u"127.0.0.1:0"_s} + arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted(10'000))
        return {};
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10'000))
            return {};
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

// Portals started by the bench on the same data: an SQLite folder, or a PostgreSQL address.
class Portals
{
public:
    Portals(QString program, QStringList arguments, int count)
        : m_program(std::move(program))
        , m_arguments(std::move(arguments))
    {
        for (int i = 0; i < count; ++i)
            m_processes.push_back(std::make_unique<QProcess>());
    }
    ~Portals()
    {
        for (auto &process : m_processes) {
            process->terminate();
            process->waitForFinished();
        }
    }

    // The addresses; empty when one did not start.
    QStringList start()
    {
        QStringList urls;
        for (auto &process : m_processes) {
            const QString url = startPortal(*process, m_program, m_arguments);
            if (url.isEmpty())
                return {};
            urls.append(url);
        }
        return urls;
    }
    void kill()
    {
        for (auto &process : m_processes) {
            process->kill(); // SIGKILL: no chance to flush anything
            process->waitForFinished();
        }
    }

private:
    QString m_program;
    QStringList m_arguments;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

struct Checked
{
    bool clean = false;
    QString summary;
};

Checked compare(const RoundResult &first, const RoundResult &second)
{
    QSet<QString> macs, keys;
    int changed = 0;
    for (auto it = first.identities.cbegin(); it != first.identities.cend(); ++it) {
        macs.insert(it->mac);
        keys.insert(it->key);
        changed += second.identities.value(it.key()) == *it ? 0 : 1;
    }
    const bool clean = first.errors == 0 && second.errors == 0 && changed == 0 &&
                       macs.size() == first.identities.size() &&
                       keys.size() == first.identities.size();
    return {clean, u"%1 acknowledged, %2 distinct MACs, %3 distinct keys, %4 lost or changed"_s
                       .arg(first.identities.size())
                       .arg(macs.size())
                       .arg(keys.size())
                       .arg(changed)};
}

QStringList newDevices(int count)
{
    QStringList devices;
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    for (int i = 0; i < count; ++i)
        devices.append(u"WINDOWS-LOAD-%1-%2"_s.arg(run).arg(i));
    return devices;
}

QNetworkReply *waitFor(QNetworkReply *reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    reply->deleteLater();
    return reply;
}

// The value of the cookie `name` that the answer sets, or empty. Qt gives several
// Set-Cookie headers as one, a line each.
QByteArray cookieOf(QNetworkReply *reply, const QByteArray &name)
{
    for (const QByteArray &cookie : reply->rawHeader("Set-Cookie").split('\n')) {
        if (cookie.startsWith(name + '='))
            return cookie.sliced(name.size() + 1).split(';').first();
    }
    return {};
}

// A logged-in website session of the device through the portal at `url`: its cookie, or
// empty when the login failed.
QByteArray logIn(const QString &url, const Identity &device)
{
    // A manager of its own: its cookie jar must not add an earlier login's cookie.
    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *start = waitFor(manager.get(QNetworkRequest(QUrl(url + u"/"_s))));
    const QByteArray cookie = cookieOf(start, "vantri_login");
    static const QRegularExpression token(u"name=\"csrf\" value=\"([^\"]+)\""_s);
    const QString csrf = token.match(QString::fromUtf8(start->readAll())).captured(1);
    QNetworkRequest login(QUrl(url + u"/login"_s));
    login.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
    login.setRawHeader("Cookie", "vantri_login=" + cookie);
    QUrlQuery form;
    form.addQueryItem(u"csrf"_s, csrf);
    form.addQueryItem(u"mac_address"_s, device.mac);
    form.addQueryItem(u"device_key"_s, device.key);
    QNetworkReply *answer =
        waitFor(manager.post(login, form.toString(QUrl::FullyEncoded).toLatin1()));
    return answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 303
               ? cookieOf(answer, "vantri_session")
               : QByteArray();
}

// The device page for logged-in sessions, each used through another portal than the one
// it logged in through whenever there are several.
RoundResult websiteRound(const QStringList &urls, const RoundResult &devices, int requests,
                         int concurrency)
{
    QStringList sessions;
    const QList<Identity> identities = devices.identities.values();
    for (int i = 0; i < concurrency && i < identities.size(); ++i)
        sessions.append(
            QString::fromLatin1(logIn(urls.at((i + 1) % urls.size()), identities.at(i))));
    if (sessions.isEmpty() || sessions.contains(QString()))
        return RoundResult{{}, requests, 1, {}};
    // Item i goes to portal i % n with session i % sessions: an even count of sessions
    // keeps each session on the portal after the one it logged in through.
    if (sessions.size() % 2 && sessions.size() > 1)
        sessions.removeLast();
    QStringList items;
    for (int i = 0; i < requests; ++i)
        items.append(sessions.at(i % sessions.size()));
    return Round(urls, items, concurrency, Round::Request::DevicePage).run();
}

// Both rounds on portals the bench starts, with a kill between them, then the website.
bool measure(const QString &setup, Portals &portals, int deviceCount, int concurrency)
{
    QStringList urls = portals.start();
    if (urls.isEmpty()) {
        std::fprintf(stderr, "%s: cannot start the portals\n", qPrintable(setup));
        return false;
    }
    const QStringList devices = newDevices(deviceCount);
    const RoundResult first = Round(urls, devices, concurrency).run();
    print(setup, "first start", first);
    portals.kill();
    urls = portals.start();
    if (urls.isEmpty()) {
        std::fprintf(stderr, "%s: cannot start the portals again\n", qPrintable(setup));
        return false;
    }
    const RoundResult second = Round(urls, devices, concurrency).run();
    print(setup, "next start", second);
    const Checked checked = compare(first, second);
    std::printf("%-24s identities after SIGKILL: %s\n", qPrintable(setup),
                qPrintable(checked.summary));
    const RoundResult website = websiteRound(urls, first, deviceCount, concurrency);
    print(setup, "device page", website);
    return checked.clean && website.errors == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{u"portal"_s, u"vantri-portal to start and kill"_s, u"path"_s},
                       {u"url"_s, u"a running portal"_s, u"url"_s, u"http://127.0.0.1:8390"_s},
                       {u"devices"_s, u"distinct devices"_s, u"n"_s, u"1000"_s},
                       {u"concurrency"_s, u"requests in flight"_s, u"n"_s, u"32"_s}});
    parser.addHelpOption();
    parser.process(app);
    const int deviceCount = std::max(1, parser.value(u"devices"_s).toInt());
    const int concurrency = std::max(1, parser.value(u"concurrency"_s).toInt());

    if (!parser.isSet(u"portal"_s)) {
        const QString url = parser.value(u"url"_s);
        std::printf("portal %s, %d devices, %d in flight\n", qPrintable(url), deviceCount,
                    concurrency);
        const QStringList devices = newDevices(deviceCount);
        const RoundResult first = Round({url}, devices, concurrency).run();
        print(url, "first start", first);
        const RoundResult second = Round({url}, devices, concurrency).run();
        print(url, "next start", second);
        const Checked checked = compare(first, second);
        std::printf("identities: %s\n", qPrintable(checked.summary));
        return checked.clean ? 0 : 1;
    }

    const QString program = parser.value(u"portal"_s);
    std::printf("%d devices per setup, %d requests in flight\n", deviceCount, concurrency);
    bool clean = true;
    {
        QTemporaryDir data;
        Portals sqlite(program, {u"--data"_s, data.path()}, 1);
        clean = measure(u"SQLite, 1 portal"_s, sqlite, deviceCount, concurrency) && clean;
    }
    TemporaryCluster cluster;
    QString whyNot;
    const QString database = cluster.start(&whyNot, true);
    if (database.isEmpty()) {
        std::printf("PostgreSQL skipped: %s\n", qPrintable(whyNot));
        return clean ? 0 : 1;
    }
    QTemporaryDir unused; // the portals want a data folder even when it stays empty
    const QStringList onPostgres{u"--data"_s, unused.path(), u"--database"_s, database};
    {
        Portals one(program, onPostgres, 1);
        clean = measure(u"PostgreSQL, 1 portal"_s, one, deviceCount, concurrency) && clean;
    }
    {
        Portals two(program, onPostgres, 2);
        clean = measure(u"PostgreSQL, 2 portals"_s, two, deviceCount, concurrency) && clean;
    }
    return clean ? 0 : 1;
}
