#pragma once

#include <QByteArray>
#include <QString>

// One encoded audio frame with its RTP sequence number and RTP timestamp.
class SorbelAudioFrame
{
public:
    // The null frame: no data, 0 in both numbers.
    SorbelAudioFrame();
    SorbelAudioFrame(const QByteArray &encodedData, quint16 rtpSequenceNumber, quint32 rtpTimestamp);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QByteArray &encodedData() const { return m_encodedData; }
    quint16 rtpSequenceNumber() const { return m_rtpSequenceNumber; }
    quint32 rtpTimestamp() const { return m_rtpTimestamp; }

    friend bool operator==(const SorbelAudioFrame &, const SorbelAudioFrame &) = default;

private:
    bool m_isNull = true;
    QByteArray m_encodedData;
    quint16 m_rtpSequenceNumber = 0;
    quint32 m_rtpTimestamp = 0;
};
