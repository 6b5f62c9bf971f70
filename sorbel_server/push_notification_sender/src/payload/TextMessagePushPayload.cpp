/*
 * Builds the two JSON objects and the log text of a text-message push from values copied in at
 * construction. The plain object adds the room and message ids to the shared members, and the
 * extended object adds title and body to the plain one. Display text therefore stays out of the
 * plain form, and an id added there reaches both.
 */
#include "payload/TextMessagePushPayload.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

TextMessagePushPayload::TextMessagePushPayload(const QByteArray &serverId, qint64 recipientUserId,
    const QString &title, const QString &body, qint64 roomId, qint64 textMessageId)
    : PushPayload(PushPayloadType::TextMessage, serverId, recipientUserId)
    , m_title(title)
    , m_body(body)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
{ }

QString TextMessagePushPayload::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("TextMessagePushPayload::toString")),
        PushPayload::toString());
    builder.add(QStringLiteral("m_title"), m_title);
    builder.add(QStringLiteral("m_body"), m_body);
    builder.add(QStringLiteral("m_roomId"), idText(m_roomId));
    builder.add(QStringLiteral("m_textMessageId"), idText(m_textMessageId));
    return builder.toString();
}

QJsonObject TextMessagePushPayload::toJsonObject() const
{
    QJsonObject object = baseJsonObject();
    object.insert(QStringLiteral("roomId"), idText(m_roomId));
    object.insert(QStringLiteral("textMessageId"), idText(m_textMessageId));
    return object;
}

QJsonObject TextMessagePushPayload::toExtendedJsonObject() const
{
    QJsonObject object = toJsonObject();
    object.insert(QStringLiteral("title"), m_title);
    object.insert(QStringLiteral("body"), m_body);
    return object;
}

const QString &TextMessagePushPayload::defaultNotificationText()
{
    // One shared string, made on the first call, so callers may keep the reference while the
    // program runs.
    static const QString text = QStringLiteral("You have a new message");
    return text;
}
