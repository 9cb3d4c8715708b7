#pragma once

// A device portal for tests: routes on a FakeHttpServer that read the scrambled request
// and answer with a scrambled payload, or misbehave in the ways real servers do.

#include <QJsonDocument>
#include <QJsonObject>

#include "fake_http_server.h"
#include "repositories/data_encode/data_encode_repository.h"

class FakePortal
{
public:
    FakeHttpServer server;
    DataEncodeRepository encoder;
    QList<QJsonObject> decodedRequests; // every request payload that could be read

    // The base address of a route prefix, e.g. base("/a/") for "/a/playlist_info".
    QString base(const QString &prefix) const { return server.url(prefix).toString(); }

    void answer(const QString &path, const QJsonObject &payload)
    {
        server.handle(path, [this, payload](const QHttpServerRequest &request,
                                            QHttpServerResponder &&responder) {
            record(request);
            const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
            reply(std::move(responder), encoder.encode(json, DataEncodeRepository::Form::Reply));
        });
    }
    // A payload whose cut leaves an empty head: it reads as "no value".
    void answerNoValue(const QString &path)
    {
        server.handle(
            path, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                record(request);
                reply(std::move(responder),
                      DataEncodeRepository::scramble(encoder.alphabet(), "{\"a\":1}", 0, QString(),
                                                     DataEncodeRepository::Form::Reply));
            });
    }
    // "data" that no alphabet can read back.
    void answerUnscramblable(const QString &path)
    {
        server.reply(path, 200, R"({"data":"@@not scrambled@@"})");
    }
    void answerGarbage(const QString &path)
    {
        server.reply(path, 200, "<html>oops</html>", "text/html");
    }
    void answerEmpty(const QString &path) { server.reply(path, 200, QByteArray()); }
    void fail(const QString &path, int status = 500) { server.reply(path, status, "{}"); }
    void silent(const QString &path) { server.never(path); }

    // The paths asked, in order.
    QStringList hits() const
    {
        QStringList paths;
        for (const auto &request : server.requests())
            paths.append(request.path);
        return paths;
    }

private:
    void record(const QHttpServerRequest &request)
    {
        const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
        const auto decoded = encoder.customDecodeRequest(body.value(u"data").toString());
        if (decoded && decoded->has_value())
            decodedRequests.append((*decoded)->toObject());
    }
    static void reply(QHttpServerResponder &&responder, const QString &scrambled)
    {
        responder.write(QJsonDocument(QJsonObject{{QStringLiteral("data"), scrambled}})
                            .toJson(QJsonDocument::Compact),
                        "application/json");
    }
};
