#pragma once

#include <QByteArray>
#include <QString>

// The property record of a user picture. It holds nothing yet: its stored form is empty and
// whatever bytes are stored are ignored.
class UserPictureProperties
{
public:
    UserPictureProperties() = default;

    // Always empty.
    QByteArray toByteArray() const { return QByteArray(); }
    // Always the empty record, whatever the bytes.
    static UserPictureProperties fromByteArray(const QByteArray &bytes);

    // UserPictureProperties[]
    QString toString() const;

    friend bool operator==(const UserPictureProperties &, const UserPictureProperties &) { return true; }
    friend bool operator!=(const UserPictureProperties &, const UserPictureProperties &) { return false; }
};
