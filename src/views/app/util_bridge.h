#pragma once

// Contract: the QML face of UtilRepository. Screens call these from bindings; texts
// re-evaluate when `languageRevision` changes (bindings read it next to getText). The
// repository and the language holder outlive this object. UI thread only.

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "repositories/util/dialog_host.h"
#include "repositories/util/toast_queue.h"

class LocalizationBloc;
class UtilRepository;

class UtilBridge : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application")
    Q_PROPERTY(int languageRevision READ languageRevision NOTIFY languageChanged)
    Q_PROPERTY(ToastQueue *toasts READ toasts CONSTANT)
    Q_PROPERTY(DialogHost *dialogs READ dialogs CONSTANT)

public:
    UtilBridge(UtilRepository &util, LocalizationBloc *localization, QObject *parent = nullptr);

    int languageRevision() const { return m_languageRevision; }
    ToastQueue *toasts();
    DialogHost *dialogs();

    Q_INVOKABLE QString getText(const QString &key, const QString &fallback) const;
    Q_INVOKABLE void showToast(const QString &message, double bottomPadding = -1,
                               double width = 300);
    Q_INVOKABLE bool isAdult(const QString &name) const;
    Q_INVOKABLE bool isFullScreen(double viewHeight) const;
    Q_INVOKABLE QString getTimeStrFromSeconds(qint64 seconds) const;
    Q_INVOKABLE QString lockAlertTitle() const;
    // Opens the parental PIN prompt; `onDone`, a function, runs after a correct PIN.
    Q_INVOKABLE void showLockAlert(const QJSValue &onDone);
    // Puts `text` on the system clipboard, then shows `message` as a toast unless it is
    // empty.
    Q_INVOKABLE void copyText(const QString &text, const QString &message);
    // What a provider's picture address may be fetched as; empty (the placeholder shows)
    // for anything but http(s).
    Q_INVOKABLE QUrl pictureUrl(const QString &address) const;

Q_SIGNALS:
    void languageChanged();

private:
    UtilRepository &m_util;
    int m_languageRevision = 0;
};
