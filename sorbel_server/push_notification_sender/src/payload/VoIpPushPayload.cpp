/*
 * Builds the two JSON objects and the log text of a call push. The plain object is put together
 * here member by member, while the extended one starts from the shared base members and repeats
 * the ids under prefixed names. A change to one form therefore does not reach the other.
 */
#include "payload/VoIpPushPayload.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

VoIpPushPayload::VoIpPushPayload(const QByteArray &serverId, qint64 recipientUserId,
    const QString &callerUserName, qint64 callerUserId, qint64 roomId)
    : PushPayload(PushPayloadType::VoIp, serverId, recipientUserId)
    , m_callerUserName(callerUserName)
    , m_callerUserId(callerUserId)
    , m_roomId(roomId)
{ }

QString VoIpPushPayload::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("VoIpPushPayload::toString")),
        PushPayload::toString());
    builder.add(QStringLiteral("m_callerUserName"), m_callerUserName);
    builder.add(QStringLiteral("m_callerUserId"), idText(m_callerUserId));
    builder.add(QStringLiteral("m_roomId"), idText(m_roomId));
    return builder.toString();
}

QJsonObject VoIpPushPayload::toJsonObject() const
{
    // baseJsonObject() is not used here, because it would add "recipientUserId"; this form names
    // the same user "calleeUserId".
    QJsonObject object;
    object.insert(QStringLiteral("type"), typeText(type()));
    object.insert(QStringLiteral("serverId"), serverIdText(serverId()));
    object.insert(QStringLiteral("callerUserId"), idText(m_callerUserId));
    object.insert(QStringLiteral("calleeUserId"), idText(recipientUserId()));
    object.insert(QStringLiteral("roomId"), idText(m_roomId));
    return object;
}

QJsonObject VoIpPushPayload::toExtendedJsonObject() const
{
    QJsonObject object = baseJsonObject();
    // The dot is part of a flat member name; no nested "callkit" object is made.
    object.insert(QStringLiteral("callkit.messageType"), QStringLiteral("incoming-call"));
    object.insert(QStringLiteral("callkit.serverId"), serverIdText(serverId()));
    object.insert(QStringLiteral("callkit.callerUserId"), idText(m_callerUserId));
    object.insert(QStringLiteral("callkit.calleeUserId"), idText(recipientUserId()));
    object.insert(QStringLiteral("callkit.roomId"), idText(m_roomId));
    if (!m_callerUserName.isEmpty())
        object.insert(QStringLiteral("callkit.callerUserName"), m_callerUserName);
    return object;
}
