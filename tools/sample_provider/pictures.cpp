/*
 * Generates placeholder artwork for catalogue entries from a three-part path of kind, numeric id
 * and file form. draw parses the path, looks the id up in the shared catalogue and picks a size,
 * hue and caption. It hands these to encode, which paints a gradient card and returns PNG or JPEG
 * bytes that draw pairs with a MIME type. An unparsable path, unknown id or unknown form gives an
 * empty Picture.
 */
#include "pictures.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "catalogue.h"

using namespace Qt::StringLiterals;

namespace SamplePictures {
namespace {

// Paints a diagonal two-colour gradient with a faint circle, a bold centred title and a smaller
// bottom caption, then encodes the image in the requested format at quality 85.
QByteArray encode(const QSize &size, int hue, const QString &title, const QString &caption,
                  const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    // The end colour is 60 degrees further round the hue wheel and darker; modulo 360 keeps large
    // hues in range.
    gradient.setColorAt(0, QColor::fromHsv(hue % 360, 140, 235));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 230, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 28));
    const int unit = std::min(size.width(), size.height());
    // hue % 7 + 2 gives 2 to 8, so the circle's centre sits 20% to 80% across; hue 94 gives 94 % 7
    // = 3, so 5/10, the middle.
    painter.drawEllipse(QPoint(size.width() * (hue % 7 + 2) / 10, size.height() / 4), unit / 2,
                        unit / 2);

    const int margin = unit / 12;
    const QRect area = image.rect().adjusted(margin, margin, -margin, -margin);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(12, unit / 8));
    painter.setFont(font);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    painter.setPen(QColor(0, 0, 0, 150));
    // A translucent black copy offset by 2 pixels is drawn first so the white title lands on top
    // as a drop shadow.
    painter.drawText(area.translated(2, 2), flags, title);
    painter.setPen(Qt::white);
    painter.drawText(area, flags, title);

    font.setBold(false);
    font.setPixelSize(std::max(10, unit / 14));
    painter.setFont(font);
    painter.setPen(QColor(255, 255, 255, 220));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, caption);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

} // namespace

Picture draw(const QString &path)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() != 3)
        return {};
    const QString &kind = parts.at(0);
    bool ok = false;
    const int id = parts.at(1).toInt(&ok);
    const QString &form = parts.at(2);
    if (!ok)
        return {};
    const QSize poster(300, 450);
    const QSize cover(780, 440);
    const QSize still(400, 225);
    const auto png = [](QByteArray bytes) { return Picture{std::move(bytes), "image/png"_ba}; };
    const auto jpeg = [](QByteArray bytes) { return Picture{std::move(bytes), "image/jpeg"_ba}; };
    const SampleCatalogue::Catalogue &catalogue = SampleCatalogue::catalogue();

    if (kind == u"movie") {
        const SampleCatalogue::Movie *movie = catalogue.movie(id);
        if (!movie)
            return {};
        // Hue grows with id so neighbouring movies differ, e.g. id 3 gives 141.
        const int hue = id * 47;
        const QString caption = movie->released.left(4) + u" · "_s + movie->genre;
        if (form == u"poster.png")
            return png(encode(poster, hue, movie->name, caption, "PNG"));
        if (form == u"cover.jpg")
            return jpeg(encode(cover, hue, movie->name, caption, "JPEG"));
        return {};
    }
    if (kind == u"series") {
        const SampleCatalogue::Series *series = catalogue.show(id);
        if (!series)
            return {};
        const int hue = id * 83;
        if (form == u"poster.png")
            return png(encode(poster, hue, series->name, series->genre, "PNG"));
        if (form == u"cover.jpg")
            return jpeg(encode(cover, hue, series->name, series->genre, "JPEG"));
        if (form.startsWith(u"season") && form.endsWith(u".png")) {
            // Drops the six-letter prefix and the four-letter suffix, so "season2.png" yields "2".
            const int season = form.mid(6, form.size() - 10).toInt(&ok);
            if (!ok || season < 1 || season > series->seasons)
                return {};
            return png(
                encode(poster, hue + season * 20, series->name, u"Season %1"_s.arg(season), "PNG"));
        }
        return {};
    }
    if (kind == u"episode" && form == u"still.jpg") {
        const SampleCatalogue::Episode *episode = catalogue.episode(id);
        if (!episode)
            return {};
        // Zero-pads both numbers to two digits, e.g. season 1 episode 5 gives "S01 E05".
        const QString code = u"S%1 E%2"_s.arg(episode->season, 2, 10, QChar(u'0'))
                                 .arg(episode->number, 2, 10, QChar(u'0'));
        // Uses the series hue plus the same 20-per-season shift as the season art, so a still
        // matches its season's colours.
        return jpeg(encode(still, episode->seriesId * 83 + episode->season * 20, episode->name,
                           code, "JPEG"));
    }
    return {};
}

} // namespace SamplePictures
