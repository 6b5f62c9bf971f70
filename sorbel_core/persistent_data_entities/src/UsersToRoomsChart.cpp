/*
 * Holds a snapshot of users, rooms and memberships for one target user and reduces it to a single
 * SHA-1 digest. The digest is fed in a fixed sequence: null flag, target user, users, rooms,
 * memberships. Changing that sequence or the width of a field changes every checksum, so copies
 * compared by checksum must be digested by the same rules.
 */
#include "UsersToRoomsChart.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

// Always eight bytes, lowest first, whatever the machine's byte order: 258 is hashed as 02 01 00
// 00 00 00 00 00.
void addInt64(QCryptographicHash *hash, qint64 value)
{
    char bytes[sizeof(qint64)];
    qToLittleEndian(value, bytes);
    hash->addData(QByteArrayView(bytes, sizeof(bytes)));
}

} // namespace

UsersToRoomsChart::UsersToRoomsChart() = default;

UsersToRoomsChart::UsersToRoomsChart(qint64 targetUserId,
    const QMap<qint64, qint64> &userIdToLastModifiedPairs,
    const QMap<qint64, qint64> &roomIdToLastModifiedPairs, const UserToRoomRelationSet &userToRoomRelations)
    : m_isNull(false)
    , m_targetUserId(targetUserId)
    , m_userIdToLastModifiedPairs(userIdToLastModifiedPairs)
    , m_roomIdToLastModifiedPairs(roomIdToLastModifiedPairs)
    , m_userToRoomRelations(userToRoomRelations)
{ }

QByteArray UsersToRoomsChart::checksum() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const char isNull = m_isNull ? 1 : 0;
    // Without this byte the null chart would hash like a filled chart with target user 0 and no
    // entries.
    hash.addData(QByteArrayView(&isNull, 1));
    addInt64(&hash, m_targetUserId);
    // QMap iterates ascending by key, so the order of filling does not matter: entries 7 to 100
    // and 3 to 50 are hashed as 3, 50, 7, 100.
    for (auto it = m_userIdToLastModifiedPairs.cbegin(); it != m_userIdToLastModifiedPairs.cend(); ++it) {
        addInt64(&hash, it.key());
        addInt64(&hash, it.value());
    }
    for (auto it = m_roomIdToLastModifiedPairs.cbegin(); it != m_roomIdToLastModifiedPairs.cend(); ++it) {
        addInt64(&hash, it.key());
        addInt64(&hash, it.value());
    }
    for (const UserToRoomRelation &relation : m_userToRoomRelations) {
        addInt64(&hash, relation.userId());
        addInt64(&hash, relation.roomId());
        // The encoded properties take part, so a changed flag such as m_isPinned alters the
        // checksum even when the same users stay in the same rooms.
        hash.addData(relation.properties().toByteArray());
    }
    return hash.result();
}

QString UsersToRoomsChart::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UsersToRoomsChart::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_targetUserId"), QString::number(m_targetUserId));
    builder.add(QStringLiteral("m_userIdToLastModifiedPairs.size()"),
        QString::number(m_userIdToLastModifiedPairs.size()));
    builder.add(QStringLiteral("m_roomIdToLastModifiedPairs.size()"),
        QString::number(m_roomIdToLastModifiedPairs.size()));
    builder.add(
        QStringLiteral("m_userToRoomRelations.size()"), QString::number(m_userToRoomRelations.size()));
    return builder.toString();
}
