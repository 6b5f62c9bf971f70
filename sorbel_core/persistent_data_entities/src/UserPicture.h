#pragma once

#include "UserPictureProperties.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The picture of a user: the owner's id, the encoded image bytes, an (empty) property
// record and the two entity times. The default constructor gives the null picture.
class UserPicture
{
public:
    UserPicture() = default;
    UserPicture(qint64 userId, const QByteArray &imageData, const UserPictureProperties &properties,
        qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const QByteArray &imageData() const { return m_imageData; }
    const UserPictureProperties &properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    // Prints the number of image bytes, never the bytes.
    QString toString() const;

    friend bool operator==(const UserPicture &a, const UserPicture &b)
    {
        return a.m_isNull == b.m_isNull && a.m_userId == b.m_userId && a.m_imageData == b.m_imageData
            && a.m_properties == b.m_properties && a.m_createdUtcMillis == b.m_createdUtcMillis
            && a.m_lastModifiedUtcMillis == b.m_lastModifiedUtcMillis;
    }
    friend bool operator!=(const UserPicture &a, const UserPicture &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    QByteArray m_imageData;
    UserPictureProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
