#pragma once

#include "UserToRoomRelationProperties.h"

#include <QString>
#include <QtGlobal>

// A user's membership of a room: the pair (user id, room id) and the member's settings for
// the room. It has no times of its own. The default constructor gives the null relation.
class UserToRoomRelation
{
public:
    UserToRoomRelation() = default;
    UserToRoomRelation(qint64 userId, qint64 roomId, const UserToRoomRelationProperties &properties);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    const UserToRoomRelationProperties &properties() const { return m_properties; }

    void setProperties(const UserToRoomRelationProperties &properties) { m_properties = properties; }

    QString toString() const;

    friend bool operator==(const UserToRoomRelation &a, const UserToRoomRelation &b)
    {
        return a.m_isNull == b.m_isNull && a.m_userId == b.m_userId && a.m_roomId == b.m_roomId
            && a.m_properties == b.m_properties;
    }
    friend bool operator!=(const UserToRoomRelation &a, const UserToRoomRelation &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    UserToRoomRelationProperties m_properties;
};
