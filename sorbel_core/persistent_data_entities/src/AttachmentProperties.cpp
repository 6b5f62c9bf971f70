/*
 * Converts the attachment's property record to and from a keyed ArgMap blob and renders it as
 * text.
 */
#include "AttachmentProperties.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// Reading and writing share this key. If it changes, blobs written with the old key read back as
// false, since a missing key takes the default.
constexpr qint16 hasThumbnailKey = 1;

} // namespace

AttachmentProperties AttachmentProperties::fromByteArray(const QByteArray &bytes)
{
    AttachmentProperties properties;
    ArgMap map;
    if (ArgMap::fromByteArray(bytes, &map))
        properties.m_hasThumbnail = map.valueBool(hasThumbnailKey, false);
    return properties;
}

QByteArray AttachmentProperties::toByteArray() const
{
    ArgMap map;
    map.setBool(hasThumbnailKey, m_hasThumbnail);
    return map.toByteArray();
}

QString AttachmentProperties::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_hasThumbnail", m_hasThumbnail);
    return builder.toString();
}
