/*
 * Builds a membership from its two ids and settings, and renders it as log text with the settings
 * nested inside.
 */
#include "UserToRoomRelation.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

// Non-null from here on, even when both ids are 0.
UserToRoomRelation::UserToRoomRelation(
    qint64 userId, qint64 roomId, const UserToRoomRelationProperties &properties)
    : m_isNull(false)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_properties(properties)
{ }

QString UserToRoomRelation::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_userId", QString::number(m_userId));
    builder.add("m_roomId", QString::number(m_roomId));
    builder.add("m_properties.toString()", m_properties.toString());
    return builder.toString();
}
