/*
 * Implements the chat message record: construction, the change stamp, comparison and log text. The
 * keys and the creation time are set only by construction or by assigning a whole message, while
 * the other content can be changed in place. The setters leave the modification time and the
 * readers alone, so a caller that edits a message also calls markModifiedBy when the change should
 * count as one.
 */
#include "TextMessage.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDateTime>

TextMessage::TextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId,
    const TextMessageType &textMessageType, const TextMarkupType &textMarkupType, const QString &text,
    const TextMessageProperties &properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_textMessageId(textMessageId)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_parentTextMessageId(parentTextMessageId)
    , m_textMessageType(textMessageType)
    , m_textMarkupType(textMarkupType)
    , m_text(text)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

bool TextMessage::hasSameDatabaseKeysAndParent(const TextMessage &other) const
{
    return m_textMessageId == other.m_textMessageId && m_userId == other.m_userId
        && m_roomId == other.m_roomId && m_parentTextMessageId == other.m_parentTextMessageId;
}

// With readers 5:1000 and 7:1005, a change by user 7 at time 2000 leaves only 7:2000. The
// last-edited time inside the properties is not touched.
void TextMessage::markModifiedBy(qint64 userId)
{
    // The clock is read once so that the modification time and the author's read time are exactly
    // equal.
    const qint64 nowUtcMillis = QDateTime::currentMSecsSinceEpoch();
    m_lastModifiedUtcMillis = nowUtcMillis;
    // Clearing has to come before the insert, which by itself would replace only this user's entry
    // and keep the other readers.
    m_properties.m_textMessageReadTimestamps.clear();
    m_properties.m_textMessageReadTimestamps.insert(userId, nowUtcMillis);
}

QString TextMessage::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_textMessageId", QString::number(m_textMessageId));
    builder.add("m_userId", QString::number(m_userId));
    builder.add("m_roomId", QString::number(m_roomId));
    builder.add("m_parentTextMessageId", QString::number(m_parentTextMessageId));
    builder.add("m_textMessageType.name()", m_textMessageType.name());
    builder.add("m_textMarkupType.name()", m_textMarkupType.name());
    builder.add("m_text", m_text);
    builder.add("m_properties.toString()", m_properties.toString());
    builder.add("m_createdUtcMillis", QString::number(m_createdUtcMillis));
    builder.add("m_lastModifiedUtcMillis", QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}

// Compares every field, timestamps and readers included, so a message differs from its earlier
// copy after markModifiedBy even when the text is the same.
bool operator==(const TextMessage &a, const TextMessage &b)
{
    return a.m_isNull == b.m_isNull && a.hasSameDatabaseKeysAndParent(b)
        && a.m_textMessageType == b.m_textMessageType && a.m_textMarkupType == b.m_textMarkupType
        && a.m_text == b.m_text && a.m_properties == b.m_properties
        && a.m_createdUtcMillis == b.m_createdUtcMillis
        && a.m_lastModifiedUtcMillis == b.m_lastModifiedUtcMillis;
}
