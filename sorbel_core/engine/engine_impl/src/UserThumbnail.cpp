/*
 * Turns encoded image bytes into a fixed-size JPEG held in memory, giving an empty array when
 * decoding or encoding fails.
 */
#include "UserThumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

QByteArray UserThumbnail::fromImageData(const QByteArray &imageData)
{
    QBuffer input;
    input.setData(imageData);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input); // the format is recognised from the data
    reader.setAllocationLimit(maxDecodedMegabytes);
    const QSize announced = reader.size();
    // Four bytes are counted per pixel, so 4096 x 4096 comes to exactly 64 MiB and passes, while
    // 4097 x 4096 is turned down before any decoding. The product is taken in qint64 because large
    // dimensions would overflow an int.
    if (announced.isValid()
        && qint64(announced.width()) * announced.height() * 4 > qint64(maxDecodedMegabytes) * 1024 * 1024) {
        return QByteArray();
    }
    const QSize thumbnailSize(sideInPixels, sideInPixels);
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(thumbnailSize);
    QImage image = reader.read();
    if (image.isNull())
        return QByteArray();
    // Stretched to the square, not cropped or padded.
    if (image.size() != thumbnailSize)
        image = image.scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    if (!image.save(&output, "JPEG"))
        return QByteArray();
    return jpeg;
}
