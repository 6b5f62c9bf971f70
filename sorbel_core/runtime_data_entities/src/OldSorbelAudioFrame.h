#pragma once

#include <QByteArray>
#include <QString>

// One encoded audio frame of the older audio messages, with a sequence number and a UTC time.
class OldSorbelAudioFrame
{
public:
    // The null frame: no data, -1 in both numbers.
    OldSorbelAudioFrame();
    OldSorbelAudioFrame(const QByteArray &encodedData, qint64 sequenceNumber, qint64 timestampUtcMillis);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QByteArray &encodedData() const { return m_encodedData; }
    qint64 sequenceNumber() const { return m_sequenceNumber; }
    qint64 timestampUtcMillis() const { return m_timestampUtcMillis; }

    friend bool operator==(const OldSorbelAudioFrame &, const OldSorbelAudioFrame &) = default;

private:
    bool m_isNull = true;
    QByteArray m_encodedData;
    qint64 m_sequenceNumber = -1;
    qint64 m_timestampUtcMillis = -1;
};
