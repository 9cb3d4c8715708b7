// Load on vantri-portal from a second process on loopback: playlist_info, the request every
// player sends at start, for many distinct devices at once.
//
//   round 1  "first start"   every device is new: the portal creates and stores it
//   round 2  "next start"    the same devices again: answers must name the same identity
// With --portal the tool starts the portal itself on a free port with an empty data
// folder, and between the rounds kills it with SIGKILL and starts it again on the same
// folder: every identity acknowledged in round 1 must come back unchanged in round 2.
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
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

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

// Sends one playlist_info per device, `concurrency` at a time. QNetworkAccessManager
// opens at most six connections per server, so the load is spread over several.
class Round : public QObject
{
public:
    Round(QString url, QStringList devices, int concurrency)
        : m_url(std::move(url))
        , m_devices(std::move(devices))
        , m_concurrency(concurrency)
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
        const QString device = m_devices.at(m_next++);
        const QJsonObject request{{u"app_device_id"_s, device},
                                  {u"app_type"_s, u"windows"_s},
                                  {u"version"_s, u"1.0.0"_s}};
        const QString data = m_encoder.customEncode(
            QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        QNetworkRequest http(QUrl(m_url + u"/api/playlist_info"_s));
        http.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        auto *timer = new QElapsedTimer;
        timer->start();
        QNetworkReply *reply =
            m_managers.at(size_t(lane) % m_managers.size())
                ->post(
                    http,
                    QJsonDocument(QJsonObject{{u"data"_s, data}}).toJson(QJsonDocument::Compact));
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

    QString m_url;
    QStringList m_devices;
    int m_concurrency;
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

void print(const char *name, const RoundResult &result)
{
    std::printf("%-12s %6zu requests  %8.0f req/s  median %7.2f ms  p99 %7.2f ms  errors %d\n",
                name, result.latenciesMs.size(), double(result.latenciesMs.size()) / result.seconds,
                percentile(result.latenciesMs, 0.5), percentile(result.latenciesMs, 0.99),
                result.errors);
}

// Starts the portal on a free port and returns its address from its first line.
QString startPortal(QProcess &process, const QString &program, const QString &dataDir)
{
    process.setProgram(program);
    process.setArguments({u"--listen"_s, u"127.0.0.1:0"_s, u"--data"_s, dataDir});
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

    QTemporaryDir data;
    QProcess portal;
    QString url = parser.value(u"url"_s);
    if (parser.isSet(u"portal"_s)) {
        url = startPortal(portal, parser.value(u"portal"_s), data.path());
        if (url.isEmpty()) {
            std::fprintf(stderr, "cannot start the portal\n");
            return 1;
        }
    }
    QStringList devices;
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    for (int i = 0; i < deviceCount; ++i)
        devices.append(u"WINDOWS-LOAD-%1-%2"_s.arg(run).arg(i));

    std::printf("portal %s, %d devices, %d in flight\n", qPrintable(url), deviceCount, concurrency);
    const RoundResult first = Round(url, devices, concurrency).run();
    print("first start", first);

    if (parser.isSet(u"portal"_s)) {
        portal.kill(); // SIGKILL: no chance to flush anything
        portal.waitForFinished();
        url = startPortal(portal, parser.value(u"portal"_s), data.path());
        std::printf("killed with SIGKILL and started again: %s\n", qPrintable(url));
    }
    const RoundResult second = Round(url, devices, concurrency).run();
    print("next start", second);

    QSet<QString> macs, keys;
    int changed = 0;
    for (auto it = first.identities.cbegin(); it != first.identities.cend(); ++it) {
        macs.insert(it->mac);
        keys.insert(it->key);
        changed += second.identities.value(it.key()) == *it ? 0 : 1;
    }
    std::printf("identities: %lld acknowledged, %lld distinct MACs, %lld distinct keys, "
                "%d lost or changed\n",
                qint64(first.identities.size()), qint64(macs.size()), qint64(keys.size()), changed);
    if (portal.state() != QProcess::NotRunning) {
        portal.terminate();
        portal.waitForFinished();
    }
    const bool clean = first.errors == 0 && second.errors == 0 && changed == 0 &&
                       macs.size() == first.identities.size() &&
                       keys.size() == first.identities.size();
    return clean ? 0 : 1;
}
