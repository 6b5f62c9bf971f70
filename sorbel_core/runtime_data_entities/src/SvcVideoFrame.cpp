/*
 * Builds a layered video frame and prints a summary of it. The full constructor keeps the list of
 * layers in the order given and clears the null flag.
 */
#include "SvcVideoFrame.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

SvcVideoFrame::SvcVideoFrame() = default;

SvcVideoFrame::SvcVideoFrame(
    int sequenceNumber, bool isKeyFrame, const QList<SvcVideoFrameLayer> &layers, const QSize &originalSize)
    : m_isNull(false)
    , m_sequenceNumber(sequenceNumber)
    , m_isKeyFrame(isKeyFrame)
    , m_layers(layers)
    , m_originalSize(originalSize)
{ }

QString SvcVideoFrame::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("SvcVideoFrame::toString")), QString());
    builder.add(QStringLiteral("m_sequenceNumber"), QString::number(m_sequenceNumber));
    builder.addBool(QStringLiteral("m_isKeyFrame"), m_isKeyFrame);
    // Just the number of layers is printed. As the null flag is left out too, a null frame reads
    // like one built from 0, false, no layers and an unset size.
    builder.add(QStringLiteral("m_layers.size()"), QString::number(m_layers.size()));
    builder.addSize(QStringLiteral("m_originalSize"), m_originalSize);
    return builder.toString();
}
