/*
 * Builds and prints room picture records; the image bytes are stored as given, without being
 * decoded or checked.
 */
#include "RoomPicture.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// The result is not null even when imageData is empty, so isNull() does not tell whether there is
// an image.
RoomPicture::RoomPicture(qint64 roomId, const QByteArray &imageData, const RoomPictureProperties &properties,
    qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_roomId(roomId)
    , m_imageData(imageData)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

QString RoomPicture::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_roomId", QString::number(m_roomId));
    // Only the size goes into the text, which keeps logs short.
    builder.add("m_imageData.size()", QString::number(m_imageData.size()));
    builder.add("m_properties.toString()", m_properties.toString());
    builder.add("m_createdUtcMillis", QString::number(m_createdUtcMillis));
    builder.add("m_lastModifiedUtcMillis", QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}
