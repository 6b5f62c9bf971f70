#pragma once

#include "DateTimeDuration.h"
#include "IssueStatus.h"
#include "IssueType.h"
#include "TextMessagePriority.h"
#include "TextMessageReadTimestamps.h"
#include "TextMessageUserReactions.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The open-ended attributes of a text message, stored as one ArgMap blob with all nine keys
// always written. The members are public data of the record.
class TextMessageProperties
{
public:
    TextMessageProperties() = default;

    // Never fails: bytes that are not an ArgMap give the default record, and a missing key
    // gives its member's default.
    static TextMessageProperties fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    // Only the read timestamps of a serialised record (key 3); an empty map for bytes that
    // are not an ArgMap.
    static TextMessageReadTimestamps textMessageReadTimestampsFromByteArray(
        const QByteArray &serializedProperties);

    // The reactions are not printed.
    QString toString() const;

    friend bool operator==(const TextMessageProperties &a, const TextMessageProperties &b);
    friend bool operator!=(const TextMessageProperties &a, const TextMessageProperties &b)
    {
        return !(a == b);
    }

    TextMessagePriority m_priority = TextMessagePriority::Normal;
    qint64 m_lastEditedUtcMillis = 0;
    TextMessageReadTimestamps m_textMessageReadTimestamps;
    IssueType m_issueType = IssueType::Task;
    IssueStatus m_issueStatus = IssueStatus::Backlog;
    QList<qint64> m_issueAssignees;
    // The date and length of a meeting; null for other messages.
    DateTimeDuration m_dateTimeDuration;
    // -1 when the message replies to nothing.
    qint64 m_repliedToTextMessageId = -1;
    TextMessageUserReactions m_textMessageUserReactions;
};
