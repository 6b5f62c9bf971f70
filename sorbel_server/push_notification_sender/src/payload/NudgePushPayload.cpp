/*
 * Builds the two JSON objects and the log text of a nudge push from values copied in at
 * construction. The plain object takes the shared members from PushPayload and adds the room and
 * sender ids. The extended object starts from the plain one and adds title and body, so an id
 * added to the plain form shows up in both.
 */
#include "payload/NudgePushPayload.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

NudgePushPayload::NudgePushPayload(const QByteArray &serverId, qint64 recipientUserId, const QString &title,
    const QString &body, qint64 roomId, qint64 senderUserId)
    : PushPayload(PushPayloadType::Nudge, serverId, recipientUserId)
    , m_title(title)
    , m_body(body)
    , m_roomId(roomId)
    , m_senderUserId(senderUserId)
{ }

QString NudgePushPayload::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("NudgePushPayload::toString")),
        PushPayload::toString());
    builder.add(QStringLiteral("m_title"), m_title);
    builder.add(QStringLiteral("m_body"), m_body);
    builder.add(QStringLiteral("m_roomId"), idText(m_roomId));
    builder.add(QStringLiteral("m_senderUserId"), idText(m_senderUserId));
    return builder.toString();
}

QJsonObject NudgePushPayload::toJsonObject() const
{
    QJsonObject object = baseJsonObject();
    object.insert(QStringLiteral("roomId"), idText(m_roomId));
    object.insert(QStringLiteral("senderUserId"), idText(m_senderUserId));
    return object;
}

QJsonObject NudgePushPayload::toExtendedJsonObject() const
{
    QJsonObject object = toJsonObject();
    object.insert(QStringLiteral("title"), m_title);
    object.insert(QStringLiteral("body"), m_body);
    return object;
}

const QString &NudgePushPayload::defaultNotificationText()
{
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid for callers.
    static const QString text = QStringLiteral("Someone is nudging you");
    return text;
}
