/*
 * Holds what the payload kinds have in common: type code, server id and recipient id, their string
 * forms and the JSON members made from them. Subclasses start from these members and insert their
 * own. The extended object is made by calling the virtual toJsonObject(), so a class that
 * overrides just the plain form gets its members in both.
 */
#include "payload/PushPayload.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

PushPayload::PushPayload(PushPayloadType type, const QByteArray &serverId, qint64 recipientUserId)
    : m_type(type)
    , m_serverId(serverId)
    , m_recipientUserId(recipientUserId)
{ }

PushPayload::~PushPayload() = default;

QString PushPayload::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("PushPayload::toString")), QString());
    builder.add(QStringLiteral("m_type"), typeText(m_type));
    builder.addHex(QStringLiteral("m_serverId"), m_serverId);
    builder.add(QStringLiteral("m_recipientUserId"), idText(m_recipientUserId));
    return builder.toString();
}

QJsonObject PushPayload::toJsonObject() const
{
    return baseJsonObject();
}

QJsonObject PushPayload::toExtendedJsonObject() const
{
    return toJsonObject();
}

QString PushPayload::typeText(PushPayloadType type)
{
    // A scoped enum does not convert to a number by itself, hence the cast; Nudge gives "3".
    return QString::number(static_cast<int>(type));
}

QString PushPayload::serverIdText(const QByteArray &serverId)
{
    return QString::fromLatin1(serverId.toHex());
}

QString PushPayload::idText(qint64 id)
{
    return QString::number(id);
}

QJsonObject PushPayload::baseJsonObject() const
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), typeText(m_type));
    object.insert(QStringLiteral("serverId"), serverIdText(m_serverId));
    object.insert(QStringLiteral("recipientUserId"), idText(m_recipientUserId));
    return object;
}
