#pragma once

#include "RoomPictureProperties.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The picture of a room: the owner's id, the encoded image bytes, an (empty) property
// record and the two entity times. The default constructor gives the null picture.
class RoomPicture
{
public:
    RoomPicture() = default;
    RoomPicture(qint64 roomId, const QByteArray &imageData, const RoomPictureProperties &properties,
        qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 roomId() const { return m_roomId; }
    const QByteArray &imageData() const { return m_imageData; }
    const RoomPictureProperties &properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    // Prints the number of image bytes, never the bytes.
    QString toString() const;

    friend bool operator==(const RoomPicture &a, const RoomPicture &b)
    {
        return a.m_isNull == b.m_isNull && a.m_roomId == b.m_roomId && a.m_imageData == b.m_imageData
            && a.m_properties == b.m_properties && a.m_createdUtcMillis == b.m_createdUtcMillis
            && a.m_lastModifiedUtcMillis == b.m_lastModifiedUtcMillis;
    }
    friend bool operator!=(const RoomPicture &a, const RoomPicture &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_roomId = 0;
    QByteArray m_imageData;
    RoomPictureProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
