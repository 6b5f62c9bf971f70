/*
 * Builds and prints the older audio frame, a value object that does not change its fields after
 * construction. The null flag is separate from the contents: a frame built with empty data is
 * still not null.
 */
#include "OldSorbelAudioFrame.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

OldSorbelAudioFrame::OldSorbelAudioFrame() = default;

OldSorbelAudioFrame::OldSorbelAudioFrame(
    const QByteArray &encodedData, qint64 sequenceNumber, qint64 timestampUtcMillis)
    : m_isNull(false)
    , m_encodedData(encodedData)
    , m_sequenceNumber(sequenceNumber)
    , m_timestampUtcMillis(timestampUtcMillis)
{ }

// Prints the size of the audio data instead of its bytes. A null frame takes the same path and
// shows 0, -1 and -1.
QString OldSorbelAudioFrame::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("OldSorbelAudioFrame::toString")),
        QString());
    builder.add(QStringLiteral("m_encodedData.size()"), QString::number(m_encodedData.size()));
    builder.add(QStringLiteral("m_sequenceNumber"), QString::number(m_sequenceNumber));
    builder.add(QStringLiteral("m_timestampUtcMillis"), QString::number(m_timestampUtcMillis));
    return builder.toString();
}
