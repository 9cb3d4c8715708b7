#pragma once

// Contract: the build settings of this program, read-only for the whole run. Registered
// first in the service locator as an asynchronous singleton whose initialisation has
// nothing to wait for; it exists so that a later build can load settings without
// changing the start-up order.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class AppConfig
{
public:
    QString portalBootstrapUrl() const;
    QStringList portalFallbackUrls() const; // the two fallbacks, in order
    QString defaultPin() const;
    QString scrambleAlphabet() const;

    QCoro::Task<> initialize();
};
