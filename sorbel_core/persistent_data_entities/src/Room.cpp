/*
 * Builds, prints and compares room records. Equality covers every field, the null flag and both
 * times included, so two rooms that differ only in their last modification count as different, and
 * so do sets holding them.
 */
#include "Room.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Clears the null flag whatever the arguments are, so a room built here with id 0 is still not
// null.
Room::Room(qint64 roomId, const RoomType &roomType, const QString &roomName, const RoomProperties &properties,
    qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_roomId(roomId)
    , m_roomType(roomType)
    , m_roomName(roomName)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

QString Room::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_roomId", QString::number(m_roomId));
    builder.add("m_roomType.name()", m_roomType.name());
    builder.add("m_roomName", m_roomName);
    builder.add("m_properties.toString()", m_properties.toString());
    builder.add("m_createdUtcMillis", QString::number(m_createdUtcMillis));
    builder.add("m_lastModifiedUtcMillis", QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}

bool operator==(const Room &a, const Room &b)
{
    // Comparing m_isNull keeps the null room distinct from a constructed room whose other fields
    // all hold the defaults.
    return a.m_isNull == b.m_isNull && a.m_roomId == b.m_roomId && a.m_roomType == b.m_roomType
        && a.m_roomName == b.m_roomName && a.m_properties == b.m_properties
        && a.m_createdUtcMillis == b.m_createdUtcMillis
        && a.m_lastModifiedUtcMillis == b.m_lastModifiedUtcMillis;
}
