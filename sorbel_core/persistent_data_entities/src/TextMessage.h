#pragma once

#include "TextMarkupType.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"

#include <QString>
#include <QtGlobal>

// One chat message (a plain message, an issue or a meeting) written by one user into one
// room, at the top level or in the discussion under a top-level message. The default
// constructor gives the null message.
class TextMessage
{
public:
    TextMessage() = default;
    TextMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId,
        const TextMessageType &textMessageType, const TextMarkupType &textMarkupType, const QString &text,
        const TextMessageProperties &properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 textMessageId() const { return m_textMessageId; }
    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    // The id of the top-level message for a discussion message; 0 (not above 0) otherwise.
    qint64 parentTextMessageId() const { return m_parentTextMessageId; }
    const TextMessageType &textMessageType() const { return m_textMessageType; }
    const TextMarkupType &textMarkupType() const { return m_textMarkupType; }
    const QString &text() const { return m_text; }
    const TextMessageProperties &properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    // Whether the message hangs in the discussion under a top-level message.
    bool isDiscussionTextMessage() const { return isDiscussionTextMessage(m_parentTextMessageId); }
    static bool isDiscussionTextMessage(qint64 parentTextMessageId) { return parentTextMessageId > 0; }

    // Equal id, author, room and parent: an update keeps the row's keys and its discussion.
    bool hasSameDatabaseKeysAndParent(const TextMessage &other) const;

    // Records a change by the user: the modification time becomes now, and the user becomes
    // the only reader of the message, at that time.
    void markModifiedBy(qint64 userId);

    void setText(const QString &text) { m_text = text; }
    void setTextMarkupType(const TextMarkupType &textMarkupType) { m_textMarkupType = textMarkupType; }
    void setTextMessageType(const TextMessageType &textMessageType) { m_textMessageType = textMessageType; }
    void setProperties(const TextMessageProperties &properties) { m_properties = properties; }
    void setLastModifiedUtcMillis(qint64 lastModifiedUtcMillis)
    {
        m_lastModifiedUtcMillis = lastModifiedUtcMillis;
    }

    QString toString() const;

    friend bool operator==(const TextMessage &a, const TextMessage &b);
    friend bool operator!=(const TextMessage &a, const TextMessage &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_textMessageId = 0;
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    qint64 m_parentTextMessageId = 0;
    TextMessageType m_textMessageType = TextMessageType::Regular;
    TextMarkupType m_textMarkupType = TextMarkupType::TextPlain;
    QString m_text;
    TextMessageProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};
