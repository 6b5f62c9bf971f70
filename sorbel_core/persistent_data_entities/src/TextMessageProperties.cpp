/*
 * Turns the extra attributes of a message into a keyed map of bytes and back. Each attribute is
 * read by its key, so the order of the calls carries no meaning, unlike the key numbers and value
 * types, which both directions share. Read timestamps, meeting time and reactions are byte arrays
 * nested in the map, written and parsed by their own classes.
 */
#include "TextMessageProperties.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// These numbers are part of the serialised form. Renumbering or reusing one would make existing
// bytes load into the wrong member; a new attribute takes an unused number.
enum TextMessagePropertiesKey : qint16 {
    PriorityKey = 1,
    LastEditedUtcMillisKey = 2,
    TextMessageReadTimestampsKey = 3,
    IssueTypeKey = 4,
    IssueStatusKey = 5,
    IssueAssigneesKey = 6,
    DateTimeDurationKey = 7,
    RepliedToTextMessageIdKey = 8,
    TextMessageUserReactionsKey = 9,
};

} // namespace

TextMessageProperties TextMessageProperties::fromByteArray(const QByteArray &bytes)
{
    TextMessageProperties properties;
    ArgMap map;
    if (!ArgMap::fromByteArray(bytes, &map))
        return properties;
    // Two fallbacks apply: a missing key gives Normal here, and a present but unknown number gives
    // Normal inside fromInt, with a log entry. The defaults in this method repeat the member
    // initialisers in the class and have to stay equal to them.
    properties.m_priority
        = TextMessagePriority::fromInt(map.valueInt8(PriorityKey, TextMessagePriority::Normal));
    properties.m_lastEditedUtcMillis = map.valueInt64(LastEditedUtcMillisKey, 0);
    // A missing key passes empty bytes on, from which the timestamps class builds an empty map.
    properties.m_textMessageReadTimestamps = TextMessageReadTimestamps::fromByteArray(
        map.valueByteArray(TextMessageReadTimestampsKey, QByteArray()));
    properties.m_issueType = IssueType::fromInt(map.valueInt8(IssueTypeKey, IssueType::Task));
    properties.m_issueStatus = IssueStatus::fromInt(map.valueInt8(IssueStatusKey, IssueStatus::Backlog));
    properties.m_issueAssignees = map.valueInt64List(IssueAssigneesKey, QList<qint64>());
    properties.m_dateTimeDuration
        = DateTimeDuration::fromByteArray(map.valueByteArray(DateTimeDurationKey, QByteArray()));
    // The fallback is -1 and not 0, matching the member's mark for a message that replies to
    // nothing.
    properties.m_repliedToTextMessageId = map.valueInt64(RepliedToTextMessageIdKey, -1);
    properties.m_textMessageUserReactions = TextMessageUserReactions::fromByteArray(
        map.valueByteArray(TextMessageUserReactionsKey, QByteArray()));
    return properties;
}

QByteArray TextMessageProperties::toByteArray() const
{
    // Defaults are written out too, so a later change of a default does not alter records already
    // serialised with these keys.
    ArgMap map;
    map.setInt8(PriorityKey, m_priority.value());
    map.setInt64(LastEditedUtcMillisKey, m_lastEditedUtcMillis);
    map.setByteArray(TextMessageReadTimestampsKey, m_textMessageReadTimestamps.toByteArray());
    map.setInt8(IssueTypeKey, m_issueType.value());
    map.setInt8(IssueStatusKey, m_issueStatus.value());
    map.setInt64List(IssueAssigneesKey, m_issueAssignees);
    map.setByteArray(DateTimeDurationKey, m_dateTimeDuration.toByteArray());
    map.setInt64(RepliedToTextMessageIdKey, m_repliedToTextMessageId);
    map.setByteArray(TextMessageUserReactionsKey, m_textMessageUserReactions.toByteArray());
    return map.toByteArray();
}

// Gets the readers without building the other attributes, for callers that have only the
// serialised record. It has to use the same key and fallback as fromByteArray, or the two would
// disagree about who read a message.
TextMessageReadTimestamps TextMessageProperties::textMessageReadTimestampsFromByteArray(
    const QByteArray &serializedProperties)
{
    ArgMap map;
    if (!ArgMap::fromByteArray(serializedProperties, &map))
        return TextMessageReadTimestamps();
    return TextMessageReadTimestamps::fromByteArray(
        map.valueByteArray(TextMessageReadTimestampsKey, QByteArray()));
}

QString TextMessageProperties::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_priority.name()", m_priority.name());
    builder.add("m_lastEditedUtcMillis", QString::number(m_lastEditedUtcMillis));
    builder.add("m_textMessageReadTimestamps.toString()", m_textMessageReadTimestamps.toString());
    builder.add("m_issueType.name()", m_issueType.name());
    builder.add("m_issueStatus.name()", m_issueStatus.name());
    builder.addInt64List("m_issueAssignees", m_issueAssignees);
    builder.add("m_dateTimeDuration.toDebugString()", m_dateTimeDuration.toDebugString());
    builder.add("m_repliedToTextMessageId", QString::number(m_repliedToTextMessageId));
    return builder.toString();
}

// The order of the assignees counts: the lists 5, 7 and 7, 5 are unequal. Reactions are compared
// although toString omits them, so two unequal records can print the same text.
bool operator==(const TextMessageProperties &a, const TextMessageProperties &b)
{
    return a.m_priority == b.m_priority && a.m_lastEditedUtcMillis == b.m_lastEditedUtcMillis
        && a.m_textMessageReadTimestamps == b.m_textMessageReadTimestamps && a.m_issueType == b.m_issueType
        && a.m_issueStatus == b.m_issueStatus && a.m_issueAssignees == b.m_issueAssignees
        && a.m_dateTimeDuration == b.m_dateTimeDuration
        && a.m_repliedToTextMessageId == b.m_repliedToTextMessageId
        && a.m_textMessageUserReactions == b.m_textMessageUserReactions;
}
