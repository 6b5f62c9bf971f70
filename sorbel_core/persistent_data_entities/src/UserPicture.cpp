#include "UserPicture.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

UserPicture::UserPicture(qint64 userId, const QByteArray &imageData, const UserPictureProperties &properties,
    qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_userId(userId)
    , m_imageData(imageData)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

QString UserPicture::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_userId", QString::number(m_userId));
    builder.add("m_imageData.length()", QString::number(m_imageData.size()));
    builder.add("m_properties.toString()", m_properties.toString());
    builder.add("m_createdUtcMillis", QString::number(m_createdUtcMillis));
    builder.add("m_lastModifiedUtcMillis", QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}
