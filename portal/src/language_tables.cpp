/*
 * Loads the language tables from a folder of JSON files. load lists every *.json by name,
 * readTable parses and checks each one, and a single bad file fails the whole load with its path
 * in the error. The checked tables are sorted and stored in a QJsonArray, which languages hands
 * out as is and codes reads for each table's code.
 */
#include "language_tables.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace portal {

namespace {

Result<QJsonObject> readTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error{Error::Kind::Io, u"cannot read %1"_s.arg(path)};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject table = document.object();
    const auto bad = [&path](const QString &why) {
        return Error{Error::Kind::Parse, u"%1: %2"_s.arg(path, why)};
    };
    // A document that parses but is not an object yields an empty table, which the code and name
    // check below then refuses.
    if (parseError.error != QJsonParseError::NoError)
        return bad(parseError.errorString());
    if (table.value("code"_L1).toString().isEmpty() || table.value("name"_L1).toString().isEmpty())
        return bad(u"needs a \"code\" and a \"name\""_s);
    if (!table.value("words"_L1).isObject())
        return bad(u"needs a \"words\" object"_s);
    const QJsonObject words = table.value("words"_L1).toObject();
    // Only the word values are checked; which keys are present is not.
    for (auto it = words.begin(); it != words.end(); ++it) {
        if (!it.value().isString())
            return bad(u"the word \"%1\" is not a text"_s.arg(it.key()));
    }
    return table;
}

} // namespace

QString LanguageTables::builtInFolder()
{
    return u":/portal/languages"_s;
}

Result<LanguageTables> LanguageTables::load(const QString &folder)
{
    const QDir dir(folder);
    const QStringList files = dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name);
    // An empty or missing folder is an error, so a successful load always holds at least one
    // table.
    if (files.isEmpty())
        return Error{Error::Kind::Io, u"no language tables in %1"_s.arg(folder)};
    QList<QJsonObject> tables;
    for (const QString &name : files) {
        auto table = readTable(dir.filePath(name));
        if (!table)
            return table.error();
        tables.append(*table);
    }
    // The player falls back to English when the stored choice is missing, and shows the
    // menu in this order: English first.
    std::stable_sort(tables.begin(), tables.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const QString left = a.value("code"_L1).toString();
        const QString right = b.value("code"_L1).toString();
        // When exactly one side is English, it goes first. Example: codes de, en, fr sort as en,
        // de, fr; two tables with the same code keep their file-name order.
        if ((left == u"en") != (right == u"en"))
            return left == u"en";
        return left < right;
    });
    LanguageTables result;
    for (const QJsonObject &table : tables)
        result.m_languages.append(table);
    return result;
}

QStringList LanguageTables::codes() const
{
    QStringList list;
    for (const auto &language : m_languages)
        list.append(language.toObject().value("code"_L1).toString());
    return list;
}

} // namespace portal
