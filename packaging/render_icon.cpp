// Draws the application icon's PNG sizes from its SVG, so that only the SVG is kept.
//   render_icon ICON.svg OUTDIR SIZE...   writes OUTDIR/SIZExSIZE.png

#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char **argv)
{
    // Uses the offscreen platform so no display is needed, unless the caller already chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Needs the program name, the SVG, the folder and at least one size.
    if (args.size() < 4) {
        std::fputs("usage: render_icon ICON.svg OUTDIR SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    QDir().mkpath(args.at(2));
    for (const QString &sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is filled first to keep the background
        // transparent.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Draws the whole SVG scaled to the image, whatever the SVG's own size.
        svg.render(&painter);
        painter.end();
        // Example: the size 48 writes OUTDIR/48x48.png.
        const QString path = QStringLiteral("%1/%2x%2.png").arg(args.at(2)).arg(size);
        // The first failed write stops the run; images already written stay.
        if (!image.save(path)) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
