/*
 * Builds a video frame from its parts and prints it for people to read. The full constructor
 * copies its arguments into the members and clears the null flag, while the default one leaves the
 * header's initial values in place. The print form gives the sizes of the two byte arrays instead
 * of their content.
 */
#include "SorbelVideoFrame.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

SorbelVideoFrame::SorbelVideoFrame() = default;

// The arguments are taken as they come: even a frame with empty data is not null once it is built
// here.
SorbelVideoFrame::SorbelVideoFrame(const VideoCodingFormat &videoCodingFormat, const QByteArray &encodedData,
    int streamIndex, bool isKeyFrame, qint64 duration, qint64 presentationTimestamp,
    qint64 decompressionTimestamp, const QSize &timestampsTimeBase, const QByteArray &auxiliaryData)
    : m_isNull(false)
    , m_videoCodingFormat(videoCodingFormat)
    , m_encodedData(encodedData)
    , m_streamIndex(streamIndex)
    , m_isKeyFrame(isKeyFrame)
    , m_duration(duration)
    , m_presentationTimestamp(presentationTimestamp)
    , m_decompressionTimestamp(decompressionTimestamp)
    , m_timestampsTimeBase(timestampsTimeBase)
    , m_auxiliaryData(auxiliaryData)
{ }

// The null flag is not added, so a null frame prints its initial values, such as m_streamIndex=-1,
// and not the word Null.
QString SorbelVideoFrame::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("SorbelVideoFrame::toString")),
        QString());
    builder.add(QStringLiteral("m_videoCodingFormat.name()"), m_videoCodingFormat.name());
    builder.add(QStringLiteral("m_encodedData.size()"), QString::number(m_encodedData.size()));
    builder.add(QStringLiteral("m_streamIndex"), QString::number(m_streamIndex));
    builder.addBool(QStringLiteral("m_isKeyFrame"), m_isKeyFrame);
    builder.add(QStringLiteral("m_duration"), QString::number(m_duration));
    builder.add(QStringLiteral("m_presentationTimestamp"), QString::number(m_presentationTimestamp));
    builder.add(QStringLiteral("m_decompressionTimestamp"), QString::number(m_decompressionTimestamp));
    builder.addSize(QStringLiteral("m_timestampsTimeBase"), m_timestampsTimeBase);
    builder.add(QStringLiteral("m_auxiliaryData.size()"), QString::number(m_auxiliaryData.size()));
    return builder.toString();
}
