#pragma once

#include "SvcVideoFrameLayer.h"

#include <QList>
#include <QSize>
#include <QString>

// One frame of scalable video, cut into layers; a receiver of lower quality is sent only the
// first layers.
class SvcVideoFrame
{
public:
    // The null frame.
    SvcVideoFrame();
    SvcVideoFrame(int sequenceNumber, bool isKeyFrame, const QList<SvcVideoFrameLayer> &layers,
        const QSize &originalSize);

    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint32 sequenceNumber() const { return m_sequenceNumber; }
    bool isKeyFrame() const { return m_isKeyFrame; }
    const QList<SvcVideoFrameLayer> &layers() const { return m_layers; }
    const QSize &originalSize() const { return m_originalSize; }

    friend bool operator==(const SvcVideoFrame &, const SvcVideoFrame &) = default;

private:
    bool m_isNull = true;
    qint32 m_sequenceNumber = 0;
    bool m_isKeyFrame = false;
    QList<SvcVideoFrameLayer> m_layers;
    QSize m_originalSize;
};
