/*
 * Stores a layer's size, tag and bytes as given, unchecked.
 */
#include "SvcVideoFrameLayer.h"

SvcVideoFrameLayer::SvcVideoFrameLayer(const QSize &size, int layerTag, const QByteArray &encodedData)
    : m_size(size)
    , m_layerTag(layerTag)
    , m_encodedData(encodedData)
{ }
