/*
 * Turns picture numbers into pixmaps by rendering SVG resources at a size fixed for each number. A
 * request goes first to the replaceable loader; while that is empty, the number is mapped to a
 * size and a resource path, then rendered. An unknown number or an invalid SVG gives a null
 * pixmap. The program icon bypasses the loader and is rendered afresh at each of its sizes.
 */
#include "ui/bitmaps.h"

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include "resources/resources.h"

namespace kalvero {

namespace {

std::function<QPixmap(int)>& Loader() {
    static std::function<QPixmap(int)> loader;
    return loader;
}

// Pixel size of each picture: status pictures 32, message box pictures 56, icon 128.
int PictureSize(int resourceId) {
    if (resourceId == 128) return 128;
    if ((resourceId >= 154 && resourceId <= 160) || (resourceId >= 175 && resourceId <= 177)) return 32;
    if (resourceId >= 164 && resourceId <= 168) return 56;
    // Zero marks a number without a picture: 161, for example, lies between the ranges 154..160
    // and 164..168.
    return 0;
}

QString PicturePath(int resourceId) {
    if (resourceId == 128) return QStringLiteral(":/icons/kalvero.svg");
    return QStringLiteral(":/pictures/%1.svg").arg(resourceId);
}

QImage RenderSvg(const QString& path, int size) {
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so whatever the SVG leaves unpainted would show
    // garbage without this fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    return image;
}

QPixmap CompiledInBitmap(int resourceId) {
    const int size = PictureSize(resourceId);
    if (size == 0) return {};
    InitPictureResources();
    QImage image = RenderSvg(PicturePath(resourceId), size);
    if (image.isNull()) return {};
    // The pictures are opaque bitmaps (the program icon keeps its transparent corners).
    if (resourceId != 128) image = image.convertToFormat(QImage::Format_RGB32);
    return QPixmap::fromImage(image);
}

}  // namespace

QPixmap LoadBitmap(int resourceId) {
    if (Loader()) return Loader()(resourceId);
    return CompiledInBitmap(resourceId);
}

QIcon ProgramIcon() {
    InitPictureResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage image = RenderSvg(PicturePath(128), size);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void SetBitmapLoader(std::function<QPixmap(int resourceId)> loader) {
    Loader() = std::move(loader);
}

}  // namespace kalvero
