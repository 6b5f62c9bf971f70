/*
 * Builds and prints an audio frame carrying RTP numbering, whose fields stay as constructed. Zero
 * is a valid RTP number, so only the null flag tells a default frame from a real one.
 */
#include "SorbelAudioFrame.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

SorbelAudioFrame::SorbelAudioFrame() = default;

SorbelAudioFrame::SorbelAudioFrame(
    const QByteArray &encodedData, quint16 rtpSequenceNumber, quint32 rtpTimestamp)
    : m_isNull(false)
    , m_encodedData(encodedData)
    , m_rtpSequenceNumber(rtpSequenceNumber)
    , m_rtpTimestamp(rtpTimestamp)
{ }

// Prints the data size, not the bytes; a null frame shows 0 for each value.
QString SorbelAudioFrame::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("SorbelAudioFrame::toString")),
        QString());
    builder.add(QStringLiteral("m_encodedData.size()"), QString::number(m_encodedData.size()));
    builder.add(QStringLiteral("m_rtpSequenceNumber"), QString::number(m_rtpSequenceNumber));
    builder.add(QStringLiteral("m_rtpTimestamp"), QString::number(m_rtpTimestamp));
    return builder.toString();
}
