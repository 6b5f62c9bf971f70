/*
 * Builds the log text and the extended JSON object of a test push. The plain form is not
 * overridden, so it stays the base object with type and ids, and title and body appear just in the
 * extended one.
 */
#include "payload/TestPushPayload.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

TestPushPayload::TestPushPayload(
    const QByteArray &serverId, qint64 recipientUserId, const QString &title, const QString &body)
    : PushPayload(PushPayloadType::Test, serverId, recipientUserId)
    , m_title(title)
    , m_body(body)
{ }

QString TestPushPayload::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("TestPushPayload::toString")),
        PushPayload::toString());
    builder.add(QStringLiteral("m_title"), m_title);
    builder.add(QStringLiteral("m_body"), m_body);
    return builder.toString();
}

QJsonObject TestPushPayload::toExtendedJsonObject() const
{
    QJsonObject object = baseJsonObject();
    object.insert(QStringLiteral("title"), m_title);
    object.insert(QStringLiteral("body"), m_body);
    return object;
}

const QString &TestPushPayload::defaultNotificationText()
{
    // Created once, on the first call; the returned reference points to it.
    static const QString text = QStringLiteral("Test Push Notification");
    return text;
}
