#pragma once

#include <QByteArray>
#include <QString>

// The property record of an attachment, stored as one ArgMap blob. The members are public
// data of the record.
class AttachmentProperties
{
public:
    AttachmentProperties() = default;

    // Never fails: bytes that are not an ArgMap, or a missing key, give no thumbnail.
    static AttachmentProperties fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    QString toString() const;

    friend bool operator==(const AttachmentProperties &a, const AttachmentProperties &b)
    {
        return a.m_hasThumbnail == b.m_hasThumbnail;
    }
    friend bool operator!=(const AttachmentProperties &a, const AttachmentProperties &b) { return !(a == b); }

    // Whether a thumbnail image of the attachment exists.
    bool m_hasThumbnail = false;
};
