/*
 * Bundles encoded bytes with what is needed to order and time them, as a value that has no
 * setters. The getters for the larger members return references into the frame, so these last no
 * longer than the frame itself. Copying a frame is cheap, because QByteArray shares its bytes
 * until one copy is changed.
 */
#pragma once

#include "VideoCodingFormat.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// One encoded video frame with its codec and timestamps.
class SorbelVideoFrame
{
public:
    // The null frame.
    SorbelVideoFrame();
    SorbelVideoFrame(const VideoCodingFormat &videoCodingFormat, const QByteArray &encodedData,
        int streamIndex, bool isKeyFrame, qint64 duration, qint64 presentationTimestamp,
        qint64 decompressionTimestamp, const QSize &timestampsTimeBase, const QByteArray &auxiliaryData);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    const VideoCodingFormat &videoCodingFormat() const { return m_videoCodingFormat; }
    const QByteArray &encodedData() const { return m_encodedData; }
    qint32 streamIndex() const { return m_streamIndex; }
    bool isKeyFrame() const { return m_isKeyFrame; }
    qint64 duration() const { return m_duration; }
    qint64 presentationTimestamp() const { return m_presentationTimestamp; }
    qint64 decompressionTimestamp() const { return m_decompressionTimestamp; }
    // The time base of the three times, as a pair of integers in width and height.
    const QSize &timestampsTimeBase() const { return m_timestampsTimeBase; }
    const QByteArray &auxiliaryData() const { return m_auxiliaryData; }

    // Compares the bytes of both arrays too, so comparing two large frames can cost a pass over
    // their data.
    friend bool operator==(const SorbelVideoFrame &, const SorbelVideoFrame &) = default;

private:
    bool m_isNull = true;
    VideoCodingFormat m_videoCodingFormat;
    QByteArray m_encodedData;
    // -1 marks a stream index that was not set, since 0 is a usable index.
    qint32 m_streamIndex = -1;
    bool m_isKeyFrame = false;
    qint64 m_duration = 0;
    // Both timestamps start at -1 for the same reason: 0 can be a real time.
    qint64 m_presentationTimestamp = -1;
    qint64 m_decompressionTimestamp = -1;
    QSize m_timestampsTimeBase;
    QByteArray m_auxiliaryData;
};
