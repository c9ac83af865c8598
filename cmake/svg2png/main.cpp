// SPDX-License-Identifier: GPL-3.0-or-later
// svg2png INPUT.svg OUTPUT.png WIDTH HEIGHT: draws the whole picture into a PNG of that size.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Uses the offscreen platform so no display is needed, unless the caller has already chosen a
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool widthOk = false;
    bool heightOk = false;
    // Both sizes must parse as positive integers with exactly four arguments. Otherwise it prints
    // the usage and exits with 2, while read or write failures exit with 1.
    const int width = args.size() == 5 ? args[3].toInt(&widthOk) : 0;
    const int height = args.size() == 5 ? args[4].toInt(&heightOk) : 0;
    if (!widthOk || !heightOk || width <= 0 || height <= 0) {
        std::fprintf(stderr, "usage: svg2png INPUT.svg OUTPUT.png WIDTH HEIGHT\n");
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svg2png: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so anything the picture leaves undrawn stays clear in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole picture is drawn into the full width by height rectangle.
    renderer.render(&painter, QRectF(0, 0, width, height));
    // Painting is ended before saving so the image is complete.
    painter.end();
    if (!image.save(args[2], "PNG")) {
        std::fprintf(stderr, "svg2png: cannot write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
