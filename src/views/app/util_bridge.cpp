/*
 * Exposes UtilRepository to QML, mostly by forwarding each call to the repository or its static
 * helpers. The bridge keeps one piece of state of its own: a revision counter. The counter goes up
 * each time the localization holder installs a language, so bindings that read it next to
 * getText() are evaluated again. The JavaScript callback for the PIN prompt is wrapped in a C++
 * closure that the repository runs later.
 */
#include "views/app/util_bridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "blocs/localization/localization_bloc.h"
#include "repositories/util/util_repository.h"
#include "views/app/image_network.h"

namespace {
Q_LOGGING_CATEGORY(lcViews, "vantri.views")
}

UtilBridge::UtilBridge(UtilRepository &util, LocalizationBloc *localization, QObject *parent)
    : QObject(parent)
    , m_util(util)
{
    connect(localization, &LocalizationBloc::languageInstalled, this, [this] {
        // The number itself means nothing. It only has to change so that the property's notify
        // fires and dependent bindings re-read their texts.
        ++m_languageRevision;
        Q_EMIT languageChanged();
    });
}

ToastQueue *UtilBridge::toasts()
{
    return &m_util.toasts();
}

DialogHost *UtilBridge::dialogs()
{
    return &m_util.dialogs();
}

QString UtilBridge::getText(const QString &key, const QString &fallback) const
{
    return UtilRepository::getText(key, fallback);
}

void UtilBridge::showToast(const QString &message, double bottomPadding, double width)
{
    m_util.showToast(message, bottomPadding, width);
}

bool UtilBridge::isAdult(const QString &name) const
{
    return UtilRepository::isAdult(name);
}

bool UtilBridge::isFullScreen(double viewHeight) const
{
    return UtilRepository::isFullScreen(viewHeight);
}

QString UtilBridge::getTimeStrFromSeconds(qint64 seconds) const
{
    return UtilRepository::getTimeStrFromSeconds(seconds);
}

QString UtilBridge::lockAlertTitle() const
{
    return UtilRepository::lockAlertTitle();
}

void UtilBridge::showLockAlert(const QJSValue &onDone)
{
    // The closure captures the QJSValue by value, because the prompt completes after this call has
    // returned.
    m_util.showLockAlert([onDone]() mutable {
        if (!onDone.isCallable())
            return;
        const QJSValue result = onDone.call();
        // An exception thrown in the script comes back as an error value. It is logged here and
        // never passed back to the repository.
        if (result.isError())
            qCWarning(lcViews, "PIN prompt action failed: %s", qPrintable(result.toString()));
    });
}

void UtilBridge::copyText(const QString &text, const QString &message)
{
    QGuiApplication::clipboard()->setText(text);
    if (!message.isEmpty())
        m_util.showToast(message);
}

QUrl UtilBridge::pictureUrl(const QString &address) const
{
    return providerPictureUrl(address);
}
