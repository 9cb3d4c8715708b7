#pragma once

// Contract: ImageNetworkFactory makes the network managers through which a QML engine
// fetches the pictures that providers name (posters, covers, logos, stills). Each manager
// keeps answers in a disk cache in one folder, shared by every manager of every engine, so
// that a picture seen once is not downloaded again while the cache allows it. A transfer
// that stays silent for the time-out fails, redirects are bounded and never go from https
// to http, and certificates are verified (nothing here ignores SSL errors). Proxies are
// the application's, as for every other request of the program.
//
// Engines call create() from their picture loaders' own threads: the factory does not
// change after construction, which is what makes that safe. It must be installed before
// the engine loads anything and outlive the engine: the loader threads are the engine's
// children and end only while the engine is being destroyed.

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

struct ImageNetworkSettings
{
    QString cacheFolder = defaultCacheFolder();
    qint64 maxCacheBytes = 200 * 1024 * 1024;
    int transferTimeoutMs = 20000; // no byte for this long fails the picture
    int maxRedirects = 5;

    // "images" in the user's cache folder for this program.
    static QString defaultCacheFolder();
};

class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    explicit ImageNetworkFactory(ImageNetworkSettings settings = {});

    QNetworkAccessManager *create(QObject *parent) override;
    const ImageNetworkSettings &settings() const { return m_settings; }

private:
    const ImageNetworkSettings m_settings;
};

// The address of a provider's picture if it may be fetched: http or https with a host.
// Anything else (file:, qrc:, data:, no scheme) gives an empty address, so that the
// placeholder shows instead of a file of this machine or of the program.
QUrl providerPictureUrl(const QString &address);
