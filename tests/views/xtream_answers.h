#pragma once

// Pieces of Xtream answers for the catch-up tests' fake servers.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace xtream_answers {

inline QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

inline QJsonObject category(const QString &id, const QString &name)
{
    return {{QStringLiteral("category_id"), id}, {QStringLiteral("category_name"), name}};
}

inline QJsonObject stream(int id, const QString &name, const QString &categoryId, bool archive)
{
    return {{QStringLiteral("stream_id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("category_id"), categoryId},
            {QStringLiteral("tv_archive"), archive ? 1 : 0}};
}

// A guide listing whose title (Base64, as servers send it) is `title`; times are the
// server's wall clock.
inline QJsonObject listing(const QString &title, const QString &start, const QString &end,
                           bool archive)
{
    return {{QStringLiteral("id"), title},
            {QStringLiteral("title"), QString::fromLatin1(title.toUtf8().toBase64())},
            {QStringLiteral("start"), start},
            {QStringLiteral("end"), end},
            {QStringLiteral("has_archive"), archive ? 1 : 0}};
}

} // namespace xtream_answers
