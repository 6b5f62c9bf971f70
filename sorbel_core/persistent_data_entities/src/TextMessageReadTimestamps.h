#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Who read a text message and when: reader user id -> read time (UTC milliseconds),
// ascending by reader id.
class TextMessageReadTimestamps : public QMap<qint64, qint64>
{
public:
    using QMap<qint64, qint64>::QMap;

    TextMessageReadTimestamps() = default;
    TextMessageReadTimestamps(const QMap<qint64, qint64> &map)
        : QMap<qint64, qint64>(map)
    { }

    // Pairs of 8-byte little-endian numbers (reader id, time) until the data ends; trailing
    // bytes that do not make a whole pair are ignored and the last pair of a reader wins.
    static TextMessageReadTimestamps fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    // TextMessageReadTimestamps[5:1000, 7:1005]
    QString toString() const;
};
