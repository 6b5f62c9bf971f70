#pragma once

#include <QByteArray>
#include <QSize>

// One layer of a scalable video frame.
class SvcVideoFrameLayer
{
public:
    SvcVideoFrameLayer() = default;
    SvcVideoFrameLayer(const QSize &size, int layerTag, const QByteArray &encodedData);

    const QSize &size() const { return m_size; }
    // Set by the sending client and passed on unchanged.
    qint32 layerTag() const { return m_layerTag; }
    const QByteArray &encodedData() const { return m_encodedData; }

    friend bool operator==(const SvcVideoFrameLayer &, const SvcVideoFrameLayer &) = default;

private:
    QSize m_size;
    qint32 m_layerTag = 0;
    QByteArray m_encodedData;
};
