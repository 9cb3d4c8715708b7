/*
 * Keeps a table of logging categories and the lowest level each may emit. It turns that table into
 * Qt filter rules that switch every category off, then on from that level up. Passing records are
 * printed to stderr. Each setLoggerLevel call rebuilds the whole rule set.
 */
#include "app/logger_setup.h"

#include <cstdio>

#include <QByteArray>
#include <QLoggingCategory>
#include <QMap>
#include <QString>

#include "box_store/box_log.h"

namespace {
QMap<QByteArray, int> &levels()
{
    static QMap<QByteArray, int> map;
    return map;
}

void applyRules()
{
    // Everything off first; later rules win for the loggers that were given a level.
    QString rules =
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n*.critical=false\n");
    static const char *names[] = {"debug", "info", "warning", "critical"};
    for (auto it = levels().cbegin(); it != levels().cend(); ++it) {
        // Level 2 for a category adds its warning and critical rules; level 3 adds only critical.
        for (int level = it.value(); level < 4; ++level)
            rules += QString::fromLatin1(it.key()) + u'.' + QLatin1String(names[level]) +
                     QStringLiteral("=true\n");
    }
    QLoggingCategory::setFilterRules(rules);
}

void listener(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const char *names[] = {"DEBUG", "WARNING", "CRITICAL", "FATAL", "INFO"};
    // Indexes follow QtMsgType's order (debug, warning, critical, fatal, info); any other value
    // prints as LOG.
    const char *name = type >= 0 && type <= 4 ? names[type] : "LOG";
    std::fprintf(stderr, "[%s] %s: %s\n", name, context.category ? context.category : "default",
                 qUtf8Printable(message));
}
} // namespace

void initRootLogger()
{
    levels().clear();
    levels().insert(kBoxRecoveryCategory, 2);
    applyRules();
    qInstallMessageHandler(listener);
}

void setLoggerLevel(const char *category, int level)
{
    if (level < 0)
        levels().remove(category);
    else
        levels().insert(category, qMin(level, 3));
    applyRules();
}
