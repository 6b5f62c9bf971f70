#pragma once

#include <QByteArray>
#include <QString>

// The property record of a room picture. It holds nothing yet: its stored form is empty and
// whatever bytes are stored are ignored.
class RoomPictureProperties
{
public:
    RoomPictureProperties() = default;

    // Always empty.
    QByteArray toByteArray() const { return QByteArray(); }
    // Always the empty record, whatever the bytes.
    static RoomPictureProperties fromByteArray(const QByteArray &bytes);

    // RoomPictureProperties[]
    QString toString() const;

    friend bool operator==(const RoomPictureProperties &, const RoomPictureProperties &) { return true; }
    friend bool operator!=(const RoomPictureProperties &, const RoomPictureProperties &) { return false; }
};
