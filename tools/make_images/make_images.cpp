// Draws every bundled picture of the player so the artwork can be remade
// from source. Usage: make_images <stills-dir> <frames-dir>
// Stills land in <stills-dir>; loader animation frames are written as PNGs
// into <frames-dir> and turned into GIFs by make_images.sh.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

namespace {

const QColor kAmber(0xFF, 0xB3, 0x1A);
const QColor kAmberLight(0xFF, 0xCC, 0x55);
const QColor kAmberDeep(0xF0, 0x8A, 0x00);
const QColor kTrack(0x3A, 0x3D, 0x44);
// Loaders sit on dark wallpapers; GIF has 1-bit alpha, so soft edges are
// pre-blended against this colour instead of being left half transparent.
const QColor kMatte(0x14, 0x15, 0x18);

QString g_stills;
QString g_frames;
bool g_ok = true;

QImage canvas(int w, int h, const QColor &fill = Qt::transparent)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void report(bool ok, const QString &path)
{
    if (!ok) {
        std::fprintf(stderr, "make_images: cannot write %s\n", qPrintable(path));
        g_ok = false;
    }
}

void savePng(const QImage &img, const QString &dir, const QString &name)
{
    const QString path = dir + QLatin1Char('/') + name;
    report(img.save(path, "PNG"), path);
}

void saveJpg(const QImage &img, const QString &name)
{
    const QString path = g_stills + QLatin1Char('/') + name;
    QImageWriter w(path, "jpg");
    w.setQuality(85);
    w.setOptimizedWrite(true);
    report(w.write(img.convertToFormat(QImage::Format_RGB32)), path);
}

QFont roboto(qreal pixelSize, QFont::Weight weight = QFont::Bold)
{
    QFont f(QStringLiteral("Roboto"));
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QPen linePen(qreal width, const QColor &c = Qt::white)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPointF polar(QPointF c, qreal r, qreal degScreen)
{
    // Screen angle: 0 = 3 o'clock, growing clockwise (y points down).
    const qreal a = qDegreesToRadians(degScreen);
    return {c.x() + r * qCos(a), c.y() + r * qSin(a)};
}

// ---------------------------------------------------------------- filters

void boxLine(const QRgb *in, QRgb *out, int n, int r)
{
    const int win = 2 * r + 1;
    auto at = [&](int i) { return in[std::clamp(i, 0, n - 1)]; };
    int sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = -r; i <= r; ++i) {
        const QRgb c = at(i);
        sa += qAlpha(c);
        sr += qRed(c);
        sg += qGreen(c);
        sb += qBlue(c);
    }
    for (int i = 0; i < n; ++i) {
        out[i] = qRgba(sr / win, sg / win, sb / win, sa / win);
        const QRgb add = at(i + r + 1), sub = at(i - r);
        sa += qAlpha(add) - qAlpha(sub);
        sr += qRed(add) - qRed(sub);
        sg += qGreen(add) - qGreen(sub);
        sb += qBlue(add) - qBlue(sub);
    }
}

// Three box passes come close to a gaussian and need no extra module.
void blur(QImage &img, int radius)
{
    img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = img.width(), h = img.height();
    std::vector<QRgb> a(std::max(w, h)), b(std::max(w, h));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
            std::copy(row, row + w, a.begin());
            boxLine(a.data(), row, w, radius);
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                a[y] = reinterpret_cast<const QRgb *>(img.constScanLine(y))[x];
            boxLine(a.data(), b.data(), h, radius);
            for (int y = 0; y < h; ++y)
                reinterpret_cast<QRgb *>(img.scanLine(y))[x] = b[y];
        }
    }
}

// Dark gradients band badly in 8 bit; a touch of grain hides the steps.
void addGrain(QImage &img, double amount, quint32 seed)
{
    img = img.convertToFormat(QImage::Format_RGB32);
    QRandomGenerator gen(seed);
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const double n = (gen.generateDouble() + gen.generateDouble() - 1.0) * amount;
            auto ch = [n](int v) { return std::clamp(int(std::lround(v + n)), 0, 255); };
            row[x] = qRgb(ch(qRed(row[x])), ch(qGreen(row[x])), ch(qBlue(row[x])));
        }
    }
}

void vignette(QPainter &p, const QSize &s, int strength)
{
    QRadialGradient g(QPointF(s.width() / 2.0, s.height() / 2.0), s.width() * 0.62);
    g.setColorAt(0.0, QColor(0, 0, 0, 0));
    g.setColorAt(0.55, QColor(0, 0, 0, 0));
    g.setColorAt(1.0, QColor(0, 0, 0, strength));
    p.fillRect(QRect(QPoint(), s), g);
}

QImage toGifFrame(const QImage &src)
{
    const QImage in = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(in.size(), QImage::Format_ARGB32);
    for (int y = 0; y < in.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(in.constScanLine(y));
        auto *d = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < in.width(); ++x) {
            const int a = qAlpha(s[x]);
            if (a < 110) {
                d[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            auto mix = [a](int pre, int bg) { return std::min(255, pre + (255 - a) * bg / 255); };
            d[x] = qRgba(mix(qRed(s[x]), kMatte.red()), mix(qGreen(s[x]), kMatte.green()),
                         mix(qBlue(s[x]), kMatte.blue()), 255);
        }
    }
    return out;
}

// ------------------------------------------------------------ backgrounds

void makeBackgroundBlack()
{
    const QSize s(1920, 1080);
    QImage img = canvas(s.width(), s.height(), Qt::black);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0.0, QColor(0x15, 0x17, 0x1C));
    g.setColorAt(1.0, QColor(0x06, 0x07, 0x09));
    p.fillRect(img.rect(), g);
    QRadialGradient glow(QPointF(960, 160), 1100);
    glow.setColorAt(0.0, QColor(0x2A, 0x2E, 0x38, 70));
    glow.setColorAt(1.0, QColor(0x2A, 0x2E, 0x38, 0));
    p.fillRect(img.rect(), glow);
    vignette(p, s, 150);
    p.end();
    addGrain(img, 2.5, 1);
    saveJpg(img, QStringLiteral("background.jpg"));
}

// A band along a sine curve whose thickness breathes along its length.
QPainterPath waveBand(qreal yMid, qreal amp, qreal wave, qreal phase, qreal thick)
{
    const qreal x0 = -1500, x1 = 1500, step = 10;
    auto centre = [&](qreal x) { return yMid + amp * qSin(2 * M_PI * x / wave + phase); };
    auto half = [&](qreal x) {
        return thick * (0.55 + 0.45 * qSin(2 * M_PI * x / (wave * 1.7) + phase * 0.6));
    };
    QPainterPath path;
    path.moveTo(x0, centre(x0) - half(x0));
    for (qreal x = x0 + step; x <= x1; x += step)
        path.lineTo(x, centre(x) - half(x));
    for (qreal x = x1; x >= x0; x -= step)
        path.lineTo(x, centre(x) + half(x));
    path.closeSubpath();
    return path;
}

void makeBackgroundWaves()
{
    const QSize s(1920, 1080);
    const qreal k = 0.25; // soft layer is painted small, blurred, then scaled up
    QImage soft = canvas(int(s.width() * k), int(s.height() * k), Qt::black);
    {
        QPainter p(&soft);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        QLinearGradient base(0, 0, s.width(), s.height());
        base.setColorAt(0.0, QColor(0x0B, 0x0B, 0x22));
        base.setColorAt(0.5, QColor(0x08, 0x09, 0x1A));
        base.setColorAt(1.0, QColor(0x12, 0x07, 0x24));
        p.fillRect(QRectF(0, 0, s.width(), s.height()), base);

        p.translate(s.width() / 2.0, s.height() / 2.0);
        p.rotate(-20);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        p.setPen(Qt::NoPen);
        struct Band
        {
            qreal y, amp, wave, phase, thick;
            QColor a, b;
        };
        // Near-parallel bands with drifting phase read as one flowing swell.
        const Band bands[] = {
            {-520, 150, 2800, 0.2, 50, QColor(0x1E, 0x3A, 0x8A, 70), QColor(0x5A, 0x24, 0x9A, 60)},
            {-260, 170, 2900, 0.6, 85, QColor(0x24, 0x4C, 0xB8, 85), QColor(0x6E, 0x2E, 0xC0, 85)},
            {0, 160, 2700, 1.0, 45, QColor(0x3A, 0x2A, 0xA8, 75), QColor(0x2A, 0x6A, 0xD0, 65)},
            {250, 180, 3000, 1.4, 95, QColor(0x55, 0x22, 0x9C, 80), QColor(0x1A, 0x40, 0xA0, 75)},
            {540, 150, 2800, 1.8, 60, QColor(0x1C, 0x2E, 0x80, 70), QColor(0x4C, 0x1E, 0x8A, 60)},
        };
        for (const Band &b : bands) {
            QLinearGradient g(-1100, 0, 1100, 0);
            g.setColorAt(0.0, b.a);
            g.setColorAt(1.0, b.b);
            p.setBrush(g);
            p.drawPath(waveBand(b.y, b.amp, b.wave, b.phase, b.thick));
        }
    }
    blur(soft, 5);
    QImage img = soft.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(s.width() / 2.0, s.height() / 2.0);
        p.rotate(-20);
        p.setBrush(Qt::NoBrush);
        // Fine threads along the bands give the soft colour some structure.
        for (int i = 0; i < 14; ++i) {
            const qreal y = -520 + i * 80;
            const qreal amp = 120 + 50 * qSin(i * 1.3);
            const qreal phase = 0.15 * i;
            QPainterPath path;
            for (qreal x = -1500; x <= 1500; x += 8) {
                const qreal yy = y + amp * qSin(2 * M_PI * x / 2700 + phase);
                x == -1500 ? path.moveTo(x, yy) : path.lineTo(x, yy);
            }
            QLinearGradient g(-1100, 0, 1100, 0);
            g.setColorAt(0.0, QColor(0x7A, 0x9C, 0xFF, 0));
            g.setColorAt(0.45, QColor(0x9A, 0x8C, 0xFF, 34));
            g.setColorAt(1.0, QColor(0xB0, 0x7C, 0xFF, 0));
            p.setPen(QPen(QBrush(g), 1.6));
            p.drawPath(path);
        }
        p.resetTransform();
        vignette(p, s, 170);
    }
    addGrain(img, 2.5, 2);
    saveJpg(img, QStringLiteral("background1.jpg"));
}

void makeBackgroundTeal()
{
    const QSize s(1920, 1080);
    const qreal k = 0.25;
    QImage soft = canvas(int(s.width() * k), int(s.height() * k), Qt::black);
    {
        QPainter p(&soft);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(k, k);
        QLinearGradient base(0, 0, s.width(), s.height());
        base.setColorAt(0.0, QColor(0x04, 0x1C, 0x22));
        base.setColorAt(0.55, QColor(0x05, 0x14, 0x26));
        base.setColorAt(1.0, QColor(0x03, 0x08, 0x14));
        p.fillRect(QRectF(0, 0, s.width(), s.height()), base);
        p.setPen(Qt::NoPen);
        struct Blob
        {
            QPointF c;
            qreal r;
            QColor col;
        };
        const Blob blobs[] = {
            {{260, 180}, 620, QColor(0x0E, 0x6E, 0x78, 90)},
            {{1500, 860}, 700, QColor(0x12, 0x3E, 0x8C, 80)},
            {{1250, 260}, 380, QColor(0x0C, 0x58, 0x70, 60)},
            {{540, 900}, 420, QColor(0x0A, 0x4A, 0x66, 55)},
        };
        for (const Blob &b : blobs) {
            QRadialGradient g(b.c, b.r);
            g.setColorAt(0.0, b.col);
            g.setColorAt(1.0, QColor(b.col.red(), b.col.green(), b.col.blue(), 0));
            p.setBrush(g);
            p.drawEllipse(b.c, b.r, b.r);
        }
        // Large tilted rounded shapes, blurred into soft panes of light.
        const struct
        {
            QPointF c;
            qreal angle;
            QSizeF size;
            int alpha;
        } panes[] = {
            {{1380, 420}, -28, {900, 220}, 26},
            {{640, 640}, -28, {1100, 160}, 20},
            {{1650, 180}, -28, {600, 120}, 18},
        };
        for (const auto &pane : panes) {
            p.save();
            p.translate(pane.c);
            p.rotate(pane.angle);
            p.setBrush(QColor(0x5C, 0xD0, 0xD8, pane.alpha));
            const QRectF r(-pane.size.width() / 2, -pane.size.height() / 2, pane.size.width(),
                           pane.size.height());
            p.drawRoundedRect(r, pane.size.height() / 2, pane.size.height() / 2);
            p.restore();
        }
    }
    blur(soft, 7);
    QImage img = soft.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        const struct
        {
            QPointF c;
            qreal r;
            int alpha;
        } rings[] = {
            {{1560, 300}, 260, 22},
            {{1560, 300}, 330, 12},
            {{300, 860}, 200, 16},
        };
        for (const auto &ring : rings) {
            p.setPen(QPen(QColor(0x8A, 0xE6, 0xEC, ring.alpha), 2));
            p.drawEllipse(ring.c, ring.r, ring.r);
        }
        vignette(p, s, 160);
    }
    addGrain(img, 2.5, 3);
    saveJpg(img, QStringLiteral("background2.jpg"));
}

// ---------------------------------------------------------------- loaders

void makeLoaders()
{
    // Arc with an amber head and a tail fading into the track; clockwise.
    const int arcFrames = 24;
    for (int i = 0; i < arcFrames; ++i) {
        QImage img = canvas(120, 120);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(60, 60);
        const QRectF ring(c.x() - 44, c.y() - 44, 88, 88);
        p.setPen(QPen(kTrack, 8));
        p.drawEllipse(ring);

        const qreal head = 90.0 - i * 360.0 / arcFrames; // Qt angle, counter-clockwise
        QConicalGradient g(c, head);
        g.setColorAt(0.0, kAmberLight);
        g.setColorAt(0.25, kAmberDeep);
        g.setColorAt(0.72, kTrack);
        g.setColorAt(1.0, kTrack);
        p.setPen(QPen(QBrush(g), 8, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, qRound(head * 16), 260 * 16);

        const QPointF tip = polar(c, 44, -head);
        p.setPen(Qt::NoPen);
        p.setBrush(kAmberLight);
        p.drawEllipse(tip, 5.5, 5.5);
        p.setBrush(Qt::white);
        p.drawEllipse(tip, 2.5, 2.5);
        p.end();
        savePng(toGifFrame(img), g_frames,
                QStringLiteral("loader1_%1.png").arg(i, 3, 10, QLatin1Char('0')));
    }

    // Twelve dots; the lit one walks clockwise leaving a fading trail.
    const int dots = 12;
    for (int i = 0; i < dots; ++i) {
        QImage img = canvas(120, 120);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int j = 0; j < dots; ++j) {
            const int age = (i - j + dots) % dots;
            const qreal t = std::min(1.0, age / 7.0);
            const QColor col =
                age == 0
                    ? QColor(Qt::white)
                    : QColor::fromRgbF(kAmber.redF() + (kTrack.redF() - kAmber.redF()) * t,
                                       kAmber.greenF() + (kTrack.greenF() - kAmber.greenF()) * t,
                                       kAmber.blueF() + (kTrack.blueF() - kAmber.blueF()) * t);
            const qreal r = 8.0 - 3.0 * t;
            p.setBrush(col);
            p.drawEllipse(polar({60, 60}, 42, -90 + j * 360.0 / dots), r, r);
        }
        p.end();
        savePng(toGifFrame(img), g_frames,
                QStringLiteral("loader2_%1.png").arg(i, 3, 10, QLatin1Char('0')));
    }

    // Compact: amber outer pair of arcs and a white inner arc turning the other way.
    const int twinFrames = 20;
    for (int i = 0; i < twinFrames; ++i) {
        QImage img = canvas(80, 80);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal step = 360.0 / twinFrames;
        const QRectF outer(10, 10, 60, 60), inner(22, 22, 36, 36);
        p.setPen(linePen(6, kAmber));
        for (int half = 0; half < 2; ++half)
            p.drawArc(outer, qRound((-i * step + half * 180) * 16), 110 * 16);
        p.setPen(linePen(5, Qt::white));
        p.drawArc(inner, qRound((i * step + 60) * 16), 220 * 16);
        p.end();
        savePng(toGifFrame(img), g_frames,
                QStringLiteral("loader3_%1.png").arg(i, 3, 10, QLatin1Char('0')));
    }
}

// ------------------------------------------------------------------- logo

// The mark: an amber rounded tile with a white play shape and an on-air dot, in a 100 unit box.
void drawMark(QPainter &p, const QRectF &box)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 100.0, box.height() / 100.0);
    QLinearGradient g(0, 0, 100, 100);
    g.setColorAt(0.0, kAmberLight);
    g.setColorAt(1.0, kAmberDeep);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3, 3, 94, 94), 24, 24);

    // Soft sheen across the top half keeps the flat tile from looking dull.
    QLinearGradient sheen(0, 0, 0, 60);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawRoundedRect(QRectF(3, 3, 94, 60), 24, 24);

    QPainterPath play;
    play.moveTo(38, 29);
    play.lineTo(38, 71);
    play.lineTo(73, 50);
    play.closeSubpath();
    p.setPen(linePen(9));
    p.setBrush(Qt::white);
    p.drawPath(play);

    // On-air dot in the corner ties the mark to live channels.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(76, 24), 7, 7);
    p.restore();
}

void makeLogos()
{
    {
        QImage img = canvas(300, 90);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFont f = roboto(52);
        const QFontMetricsF fm(f);
        const QString word = QStringLiteral("Vantri");
        const qreal mark = 70, gap = 16;
        const qreal total = mark + gap + fm.horizontalAdvance(word);
        const qreal x0 = (img.width() - total) / 2.0;
        drawMark(p, QRectF(x0, (img.height() - mark) / 2.0, mark, mark));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QPointF(x0 + mark + gap, img.height() / 2.0 + fm.capHeight() / 2.0), word);
        p.end();
        savePng(img, g_stills, QStringLiteral("logo.png"));
    }
    {
        QImage img = canvas(64, 64);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        drawMark(p, QRectF(1, 1, 62, 62));
        p.end();
        savePng(img, g_stills, QStringLiteral("logo_small.png"));
    }
}

// ------------------------------------------------------------------ icons

// All tile icons are drawn in a 128 unit box.
void drawTv(QPainter &p)
{
    p.drawRoundedRect(QRectF(14, 40, 100, 66), 10, 10);
    p.drawLine(QPointF(64, 40), QPointF(44, 16));
    p.drawLine(QPointF(64, 40), QPointF(84, 16));
    p.drawLine(QPointF(42, 116), QPointF(86, 116));
}

void drawLive(QPainter &p)
{
    drawTv(p);
    // Solid dot in the screen corner: the on-air light.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(96, 58), 6, 6);
    p.restore();
}

void drawMovie(QPainter &p)
{
    const QRectF body(18, 52, 92, 62);
    p.drawRoundedRect(body, 8, 8);
    p.drawLine(QPointF(18, 68), QPointF(110, 68));
    auto stripes = [&](const QRectF &band) {
        p.save();
        p.setClipRect(band);
        for (qreal x = band.left() + 6; x < band.right() + 16; x += 22)
            p.drawLine(QPointF(x, band.bottom()), QPointF(x + 14, band.top()));
        p.restore();
    };
    stripes(QRectF(18, 52, 92, 16));

    // Clapper arm, hinged at the top-left corner and swung open.
    p.save();
    p.translate(18, 46);
    p.rotate(-14);
    const QRectF arm(0, -16, 92, 16);
    p.drawRoundedRect(arm, 4, 4);
    stripes(arm);
    p.restore();
}

void drawSeries(QPainter &p)
{
    const QRectF screens[] = {
        QRectF(38, 20, 76, 54),
        QRectF(26, 34, 76, 54),
        QRectF(14, 48, 76, 54),
    };
    for (const QRectF &r : screens) {
        // Wipe what lies behind the nearer screen so the stack reads as layers.
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(r.adjusted(-7, -7, 7, 7), 14, 14);
        p.restore();
        p.drawRoundedRect(r, 8, 8);
    }
    QPainterPath play;
    play.moveTo(45, 64);
    play.lineTo(45, 86);
    play.lineTo(64, 75);
    play.closeSubpath();
    p.drawPath(play);
}

void drawSettings(QPainter &p)
{
    const QPointF c(64, 64);
    const int teeth = 8;
    const qreal outer = 50, root = 38, pitch = 360.0 / teeth;
    QPainterPath gear;
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * pitch - 90;
        const QPointF baseIn = polar(c, root, a - 13), tipIn = polar(c, outer, a - 8);
        const QPointF tipOut = polar(c, outer, a + 8), baseOut = polar(c, root, a + 13);
        i == 0 ? gear.moveTo(baseIn) : gear.lineTo(baseIn);
        gear.lineTo(tipIn);
        gear.lineTo(tipOut);
        gear.lineTo(baseOut);
        for (qreal t = a + 13; t < a + pitch - 13; t += 3)
            gear.lineTo(polar(c, root, t));
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(c, 15, 15);
}

void drawReplay(QPainter &p)
{
    const QPointF c(64, 64);
    const qreal r = 44;
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    // Qt angles here: counter-clockwise from 3 o'clock. Arc leaves a gap at the top-left.
    const qreal start = 165, sweep = 275;
    QPainterPath arc;
    arc.arcMoveTo(ring, start);
    arc.arcTo(ring, start, sweep);
    p.drawPath(arc);

    const qreal end = -(start + sweep); // same point as a screen angle
    QPainterPath head;
    head.moveTo(polar(c, r - 13, end));
    head.lineTo(polar(c, r, end - 24));
    head.lineTo(polar(c, r + 13, end));
    head.closeSubpath();
    p.save();
    p.setBrush(p.pen().color());
    p.setPen(linePen(4));
    p.drawPath(head);
    p.restore();

    p.drawLine(c, QPointF(64, 38));
    p.drawLine(c, QPointF(82, 74));
}

void drawSearch(QPainter &p)
{
    const QPointF c(54, 54);
    const qreal r = 32;
    p.drawEllipse(c, r, r);
    p.save();
    p.setPen(linePen(12));
    p.drawLine(polar(c, r + 6, 45), QPointF(108, 108));
    p.restore();
}

void makeTileIcon(const QString &name, const std::function<void(QPainter &)> &draw)
{
    QImage img = canvas(128, 128);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(linePen(6));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.end();
    savePng(img, g_stills, name);
}

void makeSmallIcons()
{
    {
        QImage img = canvas(32, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(linePen(2.5));
        p.drawEllipse(QPointF(16, 16), 12.5, 12.5);
        p.drawLine(QPointF(16, 16), QPointF(16, 8.5));
        p.drawLine(QPointF(16, 16), QPointF(21.5, 19));
        p.end();
        savePng(img, g_stills, QStringLiteral("clock.png"));
    }
    {
        QImage img = canvas(48, 48);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(linePen(4.5));
        p.drawLine(QPointF(37, 24), QPointF(12, 24));
        QPainterPath head;
        head.moveTo(24, 12);
        head.lineTo(12, 24);
        head.lineTo(24, 36);
        p.drawPath(head);
        p.end();
        savePng(img, g_stills, QStringLiteral("back_icon.png"));
    }
    {
        QImage img = canvas(32, 32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(16, 17);
        QPainterPath star;
        for (int i = 0; i < 10; ++i) {
            const QPointF pt = polar(c, i % 2 ? 6.0 : 14.0, -90 + i * 36);
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        QLinearGradient g(0, 3, 0, 29);
        g.setColorAt(0.0, kAmberLight);
        g.setColorAt(1.0, kAmberDeep);
        p.setPen(QPen(QBrush(g), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(g);
        p.drawPath(star);
        p.end();
        savePng(img, g_stills, QStringLiteral("star.png"));
    }
}

// ------------------------------------------------------------ placeholders

void makeNoSignal()
{
    const QSize s(1280, 720);
    QImage img = canvas(s.width(), s.height(), Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRadialGradient bg(QPointF(640, 320), 820);
    bg.setColorAt(0.0, QColor(0x1E, 0x21, 0x27));
    bg.setColorAt(1.0, QColor(0x07, 0x08, 0x0A));
    p.fillRect(img.rect(), bg);

    // Icon goes on its own layer so the slash can cut a clean gap through it.
    const qreal scale = 2.2;
    QImage icon = canvas(qRound(128 * scale), qRound(128 * scale));
    {
        QPainter ip(&icon);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(scale, scale);
        ip.setPen(linePen(5, QColor(0xC8, 0xCC, 0xD4)));
        drawTv(ip);
        const QLineF slash(QPointF(20, 22), QPointF(108, 110));
        ip.setCompositionMode(QPainter::CompositionMode_Clear);
        ip.setPen(linePen(15));
        ip.drawLine(slash);
        ip.setCompositionMode(QPainter::CompositionMode_SourceOver);
        ip.setPen(linePen(6, kAmber));
        ip.drawLine(slash);
    }
    p.drawImage(QPointF((s.width() - icon.width()) / 2.0, 150), icon);

    p.setFont(roboto(56));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 490, s.width(), 80), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("No Signal"));
    p.end();
    addGrain(img, 1.0, 4);
    saveJpg(img, QStringLiteral("no_signal.jpg"));
}

void makeDefaultPoster()
{
    QImage img = canvas(200, 300, QColor(0xFF313131u));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor faint(0x4C, 0x4C, 0x4C);
    const QRectF strip(48, 110, 104, 80);
    p.setPen(linePen(4, faint));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(strip, 8, 8);

    // Sprocket holes along both edges, picture frame in between.
    p.setPen(Qt::NoPen);
    p.setBrush(faint);
    for (int i = 0; i < 6; ++i) {
        const qreal x = strip.left() + 10 + i * 15.6;
        p.drawRoundedRect(QRectF(x, strip.top() + 7, 8, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(x, strip.bottom() - 13, 8, 6), 1.5, 1.5);
    }
    const QRectF pic(strip.left() + 10, strip.top() + 20, strip.width() - 20, strip.height() - 40);
    p.save();
    p.setClipRect(pic);
    QPainterPath hills;
    hills.moveTo(pic.left(), pic.bottom());
    hills.lineTo(pic.left() + 26, pic.top() + 14);
    hills.lineTo(pic.left() + 44, pic.bottom() - 10);
    hills.lineTo(pic.left() + 60, pic.top() + 22);
    hills.lineTo(pic.right(), pic.bottom());
    hills.closeSubpath();
    p.drawPath(hills);
    p.drawEllipse(QPointF(pic.right() - 12, pic.top() + 11), 6, 6);
    p.restore();
    p.setPen(linePen(2.5, faint));
    p.setBrush(Qt::NoBrush);
    p.drawRect(pic);
    p.end();
    savePng(img.convertToFormat(QImage::Format_RGB32), g_stills, QStringLiteral("default_img.png"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_images <stills-dir> <frames-dir>\n");
        return 2;
    }
    g_stills = QString::fromLocal8Bit(argv[1]);
    g_frames = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_stills);
    QDir().mkpath(g_frames);

    // Silently falling back to another face would change the logo; refuse instead.
    const QFontInfo info(roboto(40));
    if (info.family() != QLatin1String("Roboto")) {
        std::fprintf(stderr, "make_images: Roboto not found (got %s); install fonts-roboto\n",
                     qPrintable(info.family()));
        return 1;
    }

    makeBackgroundBlack();
    makeBackgroundWaves();
    makeBackgroundTeal();
    makeLoaders();
    makeLogos();
    makeTileIcon(QStringLiteral("live.png"), drawLive);
    makeTileIcon(QStringLiteral("movie.png"), drawMovie);
    makeTileIcon(QStringLiteral("series.png"), drawSeries);
    makeTileIcon(QStringLiteral("settings.png"), drawSettings);
    makeTileIcon(QStringLiteral("replay.png"), drawReplay);
    makeTileIcon(QStringLiteral("search.png"), drawSearch);
    makeSmallIcons();
    makeNoSignal();
    makeDefaultPoster();
    return g_ok ? 0 : 1;
}
