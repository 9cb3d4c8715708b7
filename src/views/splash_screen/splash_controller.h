#pragma once

// Contract: the splash screen's C++ side. start() reads the device identity stored by the
// previous run into the process-wide record and keeps those two values for display while
// the splash screen is shown (they do not follow later changes). UI thread only.

#include <QObject>
#include <QString>

class StorageRepository;

class SplashController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString macAddress READ macAddress NOTIFY changed)
    Q_PROPERTY(QString deviceKey READ deviceKey NOTIFY changed)

public:
    explicit SplashController(QObject *parent = nullptr);
    SplashController(StorageRepository &storage, QObject *parent = nullptr);

    QString macAddress() const { return m_macAddress; }
    QString deviceKey() const { return m_deviceKey; }

    Q_INVOKABLE void start();

Q_SIGNALS:
    void changed();

private:
    StorageRepository &m_storage;
    QString m_macAddress;
    QString m_deviceKey;
};
