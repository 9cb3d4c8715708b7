#include "views/app/image_network.h"

#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Sets the redirect rules on every request, whoever made it.
class ImageNetworkManager : public QNetworkAccessManager
{
public:
    ImageNetworkManager(int maxRedirects, QObject *parent)
        : QNetworkAccessManager(parent)
        , m_maxRedirects(maxRedirects)
    {}

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                                 QIODevice *outgoingData) override
    {
        QNetworkRequest request(original);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(m_maxRedirects);
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }

private:
    const int m_maxRedirects;
};

} // namespace

QString ImageNetworkSettings::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/images"_s;
}

ImageNetworkFactory::ImageNetworkFactory(ImageNetworkSettings settings)
    : m_settings(std::move(settings))
{}

QNetworkAccessManager *ImageNetworkFactory::create(QObject *parent)
{
    auto *manager = new ImageNetworkManager(m_settings.maxRedirects, parent);
    manager->setTransferTimeout(m_settings.transferTimeoutMs);
    // Every manager has its own cache object over the same folder: each writes whole
    // files under new names and renames them in place, and whichever finds the folder
    // too big removes the oldest, so they can share it.
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(m_settings.cacheFolder);
    cache->setMaximumCacheSize(m_settings.maxCacheBytes);
    manager->setCache(cache);
    return manager;
}

QUrl providerPictureUrl(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return {};
    return url;
}
