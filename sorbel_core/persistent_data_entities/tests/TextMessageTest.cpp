#include <gtest/gtest.h>

#include "JoinEntityIds.h"
#include "TextMessage.h"
#include "TextMessageSet.h"

#include <QDateTime>

namespace {

TextMessage message(qint64 textMessageId, const QString &text = "hello", qint64 parentTextMessageId = 0)
{
    return TextMessage(textMessageId, 3, 4, parentTextMessageId, TextMessageType::Issue,
        TextMarkupType::TextMarkdown, text, TextMessageProperties(), 100, 200);
}

QList<qint64> idsOf(const TextMessageSet &messages)
{
    return messages.textMessageIds().values();
}

TEST(TextMessage, NullMessage)
{
    const TextMessage null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(null.textMarkupType(), TextMarkupType::TextPlain);
    EXPECT_FALSE(null.isDiscussionTextMessage());
    EXPECT_EQ(null.toString(), "TextMessage[Null]");
}

TEST(TextMessage, DiscussionMessagesHaveAPositiveParent)
{
    EXPECT_FALSE(TextMessage::isDiscussionTextMessage(0));
    EXPECT_FALSE(TextMessage::isDiscussionTextMessage(-1));
    EXPECT_TRUE(TextMessage::isDiscussionTextMessage(1));
    EXPECT_TRUE(message(5, "x", 2).isDiscussionTextMessage());
}

TEST(TextMessage, SameDatabaseKeysAndParent)
{
    const TextMessage original = message(5);
    TextMessage changed = original;
    changed.setText("other");
    changed.setTextMessageType(TextMessageType::Meeting);
    changed.setTextMarkupType(TextMarkupType::TextCode);
    changed.setLastModifiedUtcMillis(999);
    TextMessageProperties properties;
    properties.m_priority = TextMessagePriority::High;
    changed.setProperties(properties);
    EXPECT_TRUE(original.hasSameDatabaseKeysAndParent(changed));
    EXPECT_TRUE(original != changed);

    const TextMessage otherAuthor(5, 99, 4, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, "hello",
        TextMessageProperties(), 100, 200);
    EXPECT_FALSE(original.hasSameDatabaseKeysAndParent(otherAuthor));
    EXPECT_FALSE(original.hasSameDatabaseKeysAndParent(message(5, "hello", 1)));
    EXPECT_FALSE(original != message(5));
}

TEST(TextMessage, MarkModifiedByLeavesOneReader)
{
    TextMessage changed = message(5);
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(1, 10);
    properties.m_textMessageReadTimestamps.insert(2, 20);
    properties.m_textMessageReadTimestamps.insert(3, 30);
    changed.setProperties(properties);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    changed.markModifiedBy(8);
    EXPECT_GE(changed.lastModifiedUtcMillis(), before);
    EXPECT_EQ(changed.properties().m_textMessageReadTimestamps,
        (QMap<qint64, qint64> {{8, changed.lastModifiedUtcMillis()}}));
}

TEST(TextMessage, PrintForm)
{
    EXPECT_EQ(message(5, "a, b]").toString(),
        "TextMessage[m_textMessageId=5, m_userId=3, m_roomId=4, m_parentTextMessageId=0, "
        "m_textMessageType.name()=Issue, m_textMarkupType.name()=TextMarkdown, m_text=a, b], m_properties="
            + TextMessageProperties().toString() + ", m_createdUtcMillis=100, m_lastModifiedUtcMillis=200]");
}

TEST(TextMessageSet, KeepsOneMessagePerIdAndTheNewestValue)
{
    TextMessageSet messages;
    messages.insert(message(5, "five"));
    messages.insert(message(3, "three"));
    messages.insert(message(9, "nine"));
    messages.insert(message(3, "three again"));
    EXPECT_EQ(idsOf(messages), (QList<qint64> {3, 5, 9}));
    EXPECT_EQ(messages.at(0).text(), "three again");
    EXPECT_EQ(messages.textMessageByTextMessageId(9).text(), "nine");
    EXPECT_TRUE(messages.textMessageByTextMessageId(4).isNull());

    const TextMessageSet fromList({message(7), message(7, "again"), message(1)});
    EXPECT_EQ(idsOf(fromList), (QList<qint64> {1, 7}));
    EXPECT_EQ(fromList.toString(),
        "TextMessageSet[" + fromList.at(0).toString() + ", " + fromList.at(1).toString() + "]");
    EXPECT_EQ(TextMessageSet().toString(), "TextMessageSet[]");
}

TEST(JoinEntityIds, JoinsInGivenOrderAndBase)
{
    EXPECT_EQ(joinEntityIds({1, 20, 300}, 10), "1,20,300");
    EXPECT_EQ(joinEntityIds({42}, 10), "42");
    EXPECT_EQ(joinEntityIds({}, 10), "");
    EXPECT_EQ(joinEntityIds({255, -10, 3}, 16), "ff,-a,3");
}

} // namespace
