#pragma once

// Contract: the splash screen's C++ side and the start-up flow after main(). start() reads
// the device identity stored by the previous run and keeps those two values for display
// while the splash screen is shown (they do not follow later changes), then fixes the
// device identity, applies the stored theme and asks the portal, which ends in playlist
// activation and the home screen. When the start cannot go on (the playlist's data box
// cannot be opened), `problem` says why. The root view (MyApp) and the services outlive it.
// UI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

class MyApp;
class PlaylistRepository;
class StorageRepository;
class UtilRepository;

class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString macAddress READ macAddress NOTIFY changed)
    Q_PROPERTY(QString deviceKey READ deviceKey NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit SplashController(QObject *parent = nullptr);

    QString macAddress() const { return m_macAddress; }
    QString deviceKey() const { return m_deviceKey; }
    QString problem() const;

    Q_INVOKABLE void start();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> run();

    StorageRepository &m_storage;
    QString m_macAddress;
    QString m_deviceKey;
};
