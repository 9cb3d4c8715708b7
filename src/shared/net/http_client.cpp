#include "shared/net/http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include "shared/net/json_value.h"
#include "shared/net/redact.h"
#include "shared/utils/fault_in.h"

using namespace Qt::StringLiterals;

namespace {

// Why we ended a transfer ourselves; Qt reports all of these as "operation canceled".
enum class Abort {
    None,
    Deadline,
    TooLarge,
    BadRedirect,
    TooManyRedirects,
};

// Shared by the reply's handlers and the awaiting coroutine, so that neither outlives it.
struct Transfer
{
    Abort reason = Abort::None;
    QByteArray body; // of the current hop
    QPointer<QNetworkReply> current;
    QString refusedTarget;
};

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

bool isHttp(const QUrl &url)
{
    return url.scheme() == "http"_L1 || url.scheme() == "https"_L1;
}

// A line break would end the header and start one of the text's own choosing.
bool isHeaderSafe(const QByteArray &name, const QByteArray &value)
{
    const auto breaks = [](const QByteArray &bytes) {
        return bytes.contains('\r') || bytes.contains('\n');
    };
    return !name.isEmpty() && !breaks(name) && !breaks(value);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool overLimit(qint64 bytes, const HttpLimits &limits)
{
    return limits.maxBytes > 0 && bytes > limits.maxBytes;
}

constexpr qsizetype kBodySlack = 64;
constexpr qint64 kReadBufferBytes = 512 * 1024;

// Appends what the reply has to the body, straight into its reserved room when it fits
// (readAll() would make a copy of every chunk first).
void drain(QNetworkReply &reply, QByteArray &body)
{
    const qint64 available = reply.bytesAvailable();
    const qsizetype size = body.size();
    if (available <= 0 || body.capacity() - size < available) {
        body += reply.readAll();
        return;
    }
    body.resize(size + available);
    const qint64 read = reply.read(body.data() + size, available);
    body.resize(size + std::max<qint64>(read, 0));
}

// Each handler calls abort() last: it finishes the reply at once, and the awaiting
// coroutine may run on inside that call.
void stop(Transfer &transfer, Abort reason)
{
    transfer.reason = reason;
    transfer.body.clear();
    if (transfer.current)
        transfer.current->abort();
}

void watchReply(QNetworkReply *reply, const std::shared_ptr<Transfer> &transfer, HttpLimits limits,
                const std::function<void(const QByteArray &)> &onBody)
{
    // Without a cap Qt's network thread queues a fast answer's chunks for this thread as
    // quickly as the socket gives them, and this thread then handles tens of MB in one go,
    // its timers and input waiting behind them. Capped, the network thread reads on only as
    // this thread drains.
    reply->setReadBufferSize(kReadBufferBytes);
    // A declared length over the cap is refused before any of the body arrives.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, limits] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isRedirect(status))
            return; // its body is dropped anyway
        bool known = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && overLimit(length, limits))
            stop(*transfer, Abort::TooLarge);
        else if (known && length > 0) {
            // Catalogue lists run to tens of MB: growing the buffer chunk by chunk would
            // copy them again and again on the UI thread. The slack lets SIMD parsers,
            // which read a little past the end, use the body in place.
            transfer->body.reserve(length + kBodySlack);
            adviseHugePages(transfer->body.data(), size_t(length));
        }
    });

    // Chunked and close-delimited bodies have no declared length: bytes are counted as
    // they come, and drained from the reply so that Qt never buffers more than a chunk.
    QObject::connect(reply, &QIODevice::readyRead, reply, [reply, transfer, limits, onBody] {
        if (transfer->reason != Abort::None)
            return;
        drain(*reply, transfer->body);
        if (overLimit(transfer->body.size(), limits)) {
            stop(*transfer, Abort::TooLarge);
            return;
        }
        if (onBody) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 200 && status <= 299)
                onBody(transfer->body);
        }
    });
}

Result<HttpResponse> outcome(QNetworkReply *reply, Transfer &transfer, const HttpLimits &limits)
{
    switch (transfer.reason) {
    case Abort::Deadline:
        return Error{Error::Kind::Timeout,
                     u"no complete answer within %1 ms"_s.arg(limits.deadlineMs)};
    case Abort::TooLarge:
        return Error{Error::Kind::Network,
                     u"answer larger than %1 bytes refused"_s.arg(limits.maxBytes)};
    case Abort::BadRedirect:
        return Error{Error::Kind::Network, u"redirect to %1 refused"_s.arg(transfer.refusedTarget)};
    case Abort::TooManyRedirects:
        return Error{Error::Kind::Network, u"more than %1 redirects"_s.arg(limits.maxRedirects)};
    case Abort::None:
        break;
    }

    const QNetworkReply::NetworkError error = reply->error();
    // Nobody else aborts our replies, so a cancel is the transfer time-out firing.
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        return Error{Error::Kind::Timeout, u"no data for %1 ms"_s.arg(limits.inactivityMs)};

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return Error{Error::Kind::HttpStatus, u"HTTP status %1"_s.arg(status.toInt())};
    // Qt's messages quote the address, credentials and all.
    if (error != QNetworkReply::NoError)
        return Error{Error::Kind::Network, redactText(reply->errorString())};
    if (!status.isValid())
        return Error{Error::Kind::Network, u"answer without an HTTP status"_s};

    return HttpResponse{status.toInt(), std::move(transfer.body), reply->url(),
                        reply->rawHeaderPairs()};
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpClient::HttpClient(HttpLimits defaults)
    : m_defaults(defaults)
    , m_manager(std::make_unique<QNetworkAccessManager>())
{}

HttpClient::~HttpClient() = default;

QCoro::Task<Result<HttpResponse>> HttpClient::get(QUrl url, std::optional<HttpLimits> limits)
{
    HttpRequest request;
    request.url = std::move(url);
    request.limits = limits;
    co_return co_await send(std::move(request));
}

QCoro::Task<Result<HttpResponse>> HttpClient::postJson(QUrl url, QByteArray json,
                                                       std::optional<HttpLimits> limits)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = std::move(url);
    request.body = std::move(json);
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.limits = limits;
    co_return co_await send(std::move(request));
}

QCoro::Task<Result<HttpResponse>> HttpClient::send(HttpRequest request)
{
    const HttpLimits limits = request.limits.value_or(m_defaults);
    if (!request.url.isValid() || !isHttp(request.url))
        co_return Error{Error::Kind::InvalidArgument, u"not an http(s) address"_s};

    auto transfer = std::make_shared<Transfer>();
    // One deadline for all hops. Deleted later, as it may be inside its own signal when
    // this coroutine ends.
    std::unique_ptr<QTimer, DeleteLater> deadline;
    if (limits.deadlineMs > 0) {
        deadline.reset(new QTimer);
        deadline->setSingleShot(true);
        QObject::connect(deadline.get(), &QTimer::timeout, deadline.get(),
                         [transfer] { stop(*transfer, Abort::Deadline); });
        deadline->start(limits.deadlineMs);
    }

    // Redirects are followed here, not by Qt: Qt 6.4 loses its way in a chain of them on
    // one kept-alive connection (it sends a hop twice and ends with status 100), and this
    // way each hop's target is checked and counted by us.
    int redirects = 0;
    for (;;) {
        QNetworkRequest netRequest(request.url);
        netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
        netRequest.setTransferTimeout(std::max(0, limits.inactivityMs));
        for (const auto &[name, value] : std::as_const(request.headers))
            netRequest.setRawHeader(name, value);
        for (const auto &[name, value] : std::as_const(request.ownHeaders)) {
            if (isHeaderSafe(name, value))
                netRequest.setRawHeader(name, value);
        }

        QNetworkReply *started = nullptr;
        if (request.method == "GET" && request.body.isEmpty())
            started = m_manager->get(netRequest);
        else if (request.method == "POST")
            started = m_manager->post(netRequest, request.body);
        else
            started = m_manager->sendCustomRequest(netRequest, request.method, request.body);
        const std::unique_ptr<QNetworkReply, DeleteLater> reply(started);

        transfer->current = reply.get();
        transfer->body.clear();
        watchReply(reply.get(), transfer, limits, request.onBody);
        co_await reply.get();

        // A reply that Qt timed out is closed, and reading it would only warn.
        if (transfer->reason == Abort::None && reply->isOpen()) {
            drain(*reply, transfer->body);
            if (overLimit(transfer->body.size(), limits))
                transfer->reason = Abort::TooLarge;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply->rawHeader("Location");
        if (transfer->reason != Abort::None || reply->error() != QNetworkReply::NoError ||
            !isRedirect(status) || location.isEmpty())
            co_return outcome(reply.get(), *transfer, limits);

        const QUrl target = reply->url().resolved(QUrl(QString::fromUtf8(location)));
        if (++redirects > limits.maxRedirects) {
            transfer->reason = Abort::TooManyRedirects;
        } else if (!target.isValid() || !isHttp(target)) {
            transfer->reason = Abort::BadRedirect;
            transfer->refusedTarget = target.scheme().isEmpty()
                                          ? u"an unreadable address"_s
                                          : u"a \"%1:\" address"_s.arg(target.scheme());
        }
        if (transfer->reason != Abort::None)
            co_return outcome(reply.get(), *transfer, limits);

        // As browsers do: 303, and 301 or 302 after a POST, fetch the target with GET.
        if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
            request.method = QByteArrayLiteral("GET");
            request.body.clear();
            request.headers.removeIf([](const auto &header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
            });
        }
        request.url = target;
    }
}

Result<QJsonValue> HttpClient::parseJson(const QByteArray &body)
{
    return parseJsonValue(body);
}
