#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace client_server_protocol_impl {

// The byte form shared by user and room pictures: [Int64 owner id, ByteArray image,
// ByteArray properties (always empty), Int64 created, Int64 last modified].
struct PictureBytes
{
    qint64 ownerId = 0;
    QByteArray imageData;
    qint64 createdUtcMillis = 0;
    qint64 lastModifiedUtcMillis = 0;

    QByteArray toByteArray() const;
    // False (after one Critical line) when the bytes do not hold the form; the properties
    // element is read but ignored.
    static bool fromByteArray(const QByteArray &bytes, PictureBytes *out);
};

} // namespace client_server_protocol_impl
