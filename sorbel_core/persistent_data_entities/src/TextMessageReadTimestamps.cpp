/*
 * Serialises the map of readers as bare pairs with no count or header, 16 bytes per reader, so the
 * length of the data alone tells where it ends.
 */
#include "TextMessageReadTimestamps.h"

#include "prime/ByteArrayReader.h"
#include "prime/ByteArrayWriter.h"

#include <QStringList>

TextMessageReadTimestamps TextMessageReadTimestamps::fromByteArray(const QByteArray &bytes)
{
    TextMessageReadTimestamps timestamps;
    ByteArrayReader reader(bytes);
    qint64 readerId = 0;
    qint64 readUtcMillis = 0;
    // An entry is inserted only after both reads succeed. From 24 bytes the first 16 give one
    // pair; the next 8 fill readerId, the second read fails and the loop ends.
    while (reader.readInt64(&readerId) && reader.readInt64(&readUtcMillis))
        timestamps.insert(readerId, readUtcMillis);
    return timestamps;
}

QByteArray TextMessageReadTimestamps::toByteArray() const
{
    ByteArrayWriter writer;
    for (auto it = cbegin(); it != cend(); ++it) {
        writer.appendInt64(it.key());
        writer.appendInt64(it.value());
    }
    return writer.toByteArray();
}

QString TextMessageReadTimestamps::toString() const
{
    QStringList entryTexts;
    entryTexts.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        entryTexts.append(QString::number(it.key()) + QLatin1Char(':') + QString::number(it.value()));
    return QStringLiteral("TextMessageReadTimestamps[") + entryTexts.join(QStringLiteral(", "))
        + QLatin1Char(']');
}
