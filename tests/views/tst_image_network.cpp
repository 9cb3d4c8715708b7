// Pictures from providers: which addresses are fetched at all, and how the shared picture
// control gets them: decoded at its drawn size, once over the network and then from the
// disk cache, with the placeholder for anything that fails or never answers.

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include "fake_http_server.h"
#include "test_services.h"
#include "views/app/image_network.h"
#include "views/app/my_app.h"
#include "views/qml_types.h"

using namespace Qt::StringLiterals;

namespace {

// 200×100: to fit a 40×40 box Qt decodes it to 80×40 (it covers the box).
QByteArray posterPng()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One engine with its own factory and one picture control on it. The factory is declared
// first so that it outlives the engine.
struct Page
{
    explicit Page(const ImageNetworkSettings &settings)
        : factory(settings)
    {}
    ImageNetworkFactory factory;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> control;

    QQuickItem *picture() const { return control->findChild<QQuickItem *>(u"picture"_s); }
    QQuickItem *placeholder() const { return control->findChild<QQuickItem *>(u"placeholder"_s); }
    int status() const { return picture()->property("status").toInt(); }
};

} // namespace

class TestImageNetwork : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<MyApp> m_root;
    FakeHttpServer m_server;
    QTemporaryDir m_dir;
    QByteArray m_png = posterPng();

    // A picture in a file of this machine, which no provider address may show.
    QString localPicture()
    {
        const QString path = m_dir.filePath(u"local.png"_s);
        QFile file(path);
        if (!file.exists() && (!file.open(QIODevice::WriteOnly) || file.write(m_png) < 0))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    QString cacheFolder() const { return m_dir.filePath(u"cache/images"_s); }

    std::unique_ptr<Page> show(const QString &address, int size)
    {
        ImageNetworkSettings settings;
        settings.cacheFolder = cacheFolder();
        settings.transferTimeoutMs = 500;
        auto page = std::make_unique<Page>(settings);
        page->engine.addImportPath(u"qrc:/qt/qml"_s);
        page->engine.setNetworkAccessManagerFactory(&page->factory);
        QQmlComponent component(&page->engine);
        component.setData("import QtQuick\nimport Vantri\nContentDefaultImage {}", QUrl());
        QObject *object = component.createWithInitialProperties(
            {{u"source"_s, address}, {u"width"_s, size}, {u"height"_s, size}});
        if (!object)
            qWarning().noquote() << component.errorString();
        page->control.reset(qobject_cast<QQuickItem *>(object));
        return page;
    }

    qsizetype requestsFor(const QString &path) const
    {
        return std::count_if(m_server.requests().cbegin(), m_server.requests().cend(),
                             [&](const RecordedRequest &request) { return request.path == path; });
    }

    void servePicture(const QString &path, const QByteArray &cacheControl)
    {
        const QByteArray body = m_png;
        m_server.handle(path, [body, cacheControl](const QHttpServerRequest &,
                                                   QHttpServerResponder &&responder) {
            responder.write(body, {{"Content-Type", "image/png"}, {"Cache-Control", cacheControl}});
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_services = std::make_unique<TestServices>();
        m_root = std::make_unique<MyApp>();
        registerQmlTypes();
        servePicture(u"/poster.png"_s, "max-age=3600");
        servePicture(u"/still.png"_s, "max-age=3600");
        m_server.redirect(u"/moved.png"_s, "/still.png");
        m_server.never(u"/silent.png"_s);
        m_server.reply(u"/missing.png"_s, 404, "not here", "text/plain");
        m_server.reply(u"/text.png"_s, 200, "not a picture", "image/png");
        m_server.redirect(u"/loop.png"_s, "/loop.png");
        m_server.redirect(u"/to-file.png"_s, QUrl::fromLocalFile(localPicture()).toEncoded());
    }

    void cleanupTestCase()
    {
        m_root.reset();
        m_services.reset();
    }

    void pictureUrl_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected"); // empty: the placeholder

        QTest::newRow("http") << u"http://img.example/a.png"_s << u"http://img.example/a.png"_s;
        QTest::newRow("https with a query")
            << u"https://img.example/a.jpg?w=300"_s << u"https://img.example/a.jpg?w=300"_s;
        QTest::newRow("scheme in upper case")
            << u"HTTPS://img.example/a.png"_s << u"https://img.example/a.png"_s;
        QTest::newRow("blanks around")
            << u"  http://img.example/a.png\n"_s << u"http://img.example/a.png"_s;
        QTest::newRow("file") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("qrc") << u"qrc:/assets/images/logo.png"_s << QString();
        QTest::newRow("data") << u"data:image/png;base64,iVBORw0KGgo="_s << QString();
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("ftp") << u"ftp://img.example/a.png"_s << QString();
        QTest::newRow("no scheme") << u"img.example/a.png"_s << QString();
        QTest::newRow("scheme-relative") << u"//img.example/a.png"_s << QString();
        QTest::newRow("http without a host") << u"http:/a.png"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void pictureUrl()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        const QUrl url = m_root->util()->pictureUrl(address);
        if (expected.isEmpty())
            QVERIFY2(url.isEmpty(), qPrintable(url.toString()));
        else
            QCOMPARE(url.toString(), expected);
    }

    // A picture that exists on this machine is still not shown from a provider's address.
    void localFileShowsThePlaceholder()
    {
        const auto page = show(QUrl::fromLocalFile(localPicture()).toString(), 40);
        QVERIFY(page->control);
        QVERIFY(page->picture()->property("source").toUrl().isEmpty());
        QCOMPARE(page->status(), 0); // Image.Null
        QVERIFY(page->placeholder()->isVisible());
    }

    void secondPageComesFromTheDiskCache()
    {
        const QString address = m_server.url(u"/poster.png"_s).toString();
        {
            const auto page = show(address, 40);
            QVERIFY(page->control);
            QTRY_COMPARE(page->status(), 1); // Image.Ready
            QVERIFY(!page->placeholder()->isVisible());
            // Decoded for its drawn size, not at the picture's own 200×100.
            QCOMPARE(page->picture()->implicitWidth(), 80.0);
            QCOMPARE(page->picture()->implicitHeight(), 40.0);
        }
        QCOMPARE(requestsFor(u"/poster.png"_s), 1);
        QVERIFY(!QDir(cacheFolder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));

        // Another engine, and another size so that the decoded pictures in memory do not
        // serve it: only the disk cache can.
        const auto again = show(address, 60);
        QTRY_COMPARE(again->status(), 1);
        QCOMPARE(requestsFor(u"/poster.png"_s), 1);
    }

    void redirectIsFollowed()
    {
        const auto page = show(m_server.url(u"/moved.png"_s).toString(), 40);
        QVERIFY(page->control);
        QTRY_COMPARE(page->status(), 1);
    }

    void failureShowsThePlaceholder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("maxRequests");

        QTest::newRow("silent server") << u"/silent.png"_s << 1;
        QTest::newRow("status 404") << u"/missing.png"_s << 1;
        QTest::newRow("not a picture") << u"/text.png"_s << 1;
        // Five redirects are followed, then the picture fails (Qt's own limit is 50). Qt 6.4
        // sometimes sends a hop twice on a kept-alive connection, hence twice 5 + 1.
        QTest::newRow("redirect loop") << u"/loop.png"_s << 12;
        // A server must not make us show a file of this machine.
        QTest::newRow("redirect to a file") << u"/to-file.png"_s << 1;
    }

    void failureShowsThePlaceholder()
    {
        QFETCH(QString, path);
        QFETCH(int, maxRequests);
        const auto page = show(m_server.url(path).toString(), 40);
        QVERIFY(page->control);
        QTRY_COMPARE(page->status(), 3); // Image.Error
        QVERIFY(page->placeholder()->isVisible());
        QVERIFY2(requestsFor(path) <= maxRequests, qPrintable(QString::number(requestsFor(path))));
    }
};

QTEST_MAIN(TestImageNetwork)
#include "tst_image_network.moc"
