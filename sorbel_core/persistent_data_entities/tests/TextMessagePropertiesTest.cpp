#include <gtest/gtest.h>

#include "AttachmentProperties.h"
#include "TextMessageProperties.h"
#include "serialization/ArgMap.h"
#include "test_support/LogCapture.h"

#include <QDateTime>

namespace {

QByteArray le64(qint64 value)
{
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((static_cast<quint64>(value) >> (8 * i)) & 0xff);
    return bytes;
}

TEST(TextMessageReadTimestamps, ReadsWholePairsOnly)
{
    const QByteArray onePairAndAHalf = le64(5) + le64(1000) + le64(7);
    EXPECT_EQ(TextMessageReadTimestamps::fromByteArray(onePairAndAHalf), (QMap<qint64, qint64> {{5, 1000}}));

    const QByteArray repeated = le64(5) + le64(1000) + le64(5) + le64(2000);
    EXPECT_EQ(TextMessageReadTimestamps::fromByteArray(repeated), (QMap<qint64, qint64> {{5, 2000}}));
    EXPECT_TRUE(TextMessageReadTimestamps::fromByteArray(QByteArray()).isEmpty());
    EXPECT_TRUE(TextMessageReadTimestamps::fromByteArray(QByteArray(15, 'x')).isEmpty());
}

TEST(TextMessageReadTimestamps, WritesPairsInReaderOrder)
{
    TextMessageReadTimestamps timestamps;
    timestamps.insert(9, -1);
    timestamps.insert(2, 1000);
    EXPECT_EQ(timestamps.toByteArray(), le64(2) + le64(1000) + le64(9) + le64(-1));
    EXPECT_TRUE(TextMessageReadTimestamps().toByteArray().isEmpty());
    EXPECT_EQ(timestamps.toString(), "TextMessageReadTimestamps[2:1000, 9:-1]");
    EXPECT_EQ(TextMessageReadTimestamps().toString(), "TextMessageReadTimestamps[]");
}

TEST(DateTimeDuration, ByteForm)
{
    EXPECT_TRUE(DateTimeDuration().toByteArray().isEmpty());
    EXPECT_TRUE(DateTimeDuration::fromByteArray(QByteArray()).isNull());
    EXPECT_EQ(DateTimeDuration(1000, -2).toByteArray(), le64(1000) + le64(-2));

    const DateTimeDuration zeros = DateTimeDuration::fromByteArray(QByteArray(16, '\0'));
    EXPECT_FALSE(zeros.isNull());
    EXPECT_EQ(zeros, DateTimeDuration(0, 0));
    EXPECT_EQ(zeros.toByteArray(), QByteArray(16, '\0'));

    for (qsizetype length : {15, 17}) {
        test_support::LogCapture log;
        EXPECT_TRUE(DateTimeDuration::fromByteArray(QByteArray(length, '\1')).isNull());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().constFirst().text, "Wrong serializedForm.length() " + QString::number(length));
    }
}

TEST(DateTimeDuration, DebugString)
{
    EXPECT_EQ(DateTimeDuration().toDebugString(), "DateTimeDuration[Null]");
    const qint64 start = 1700000000000;
    EXPECT_EQ(DateTimeDuration(start, 3600000).toDebugString(),
        "DateTimeDuration[m_dateTimeUtcMillis=1700000000000 ("
            + QDateTime::fromMSecsSinceEpoch(start).toString() + "), m_durationMillis=3600000]");
}

TEST(TextMessageProperties, WritesAllNineKeys)
{
    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(TextMessageProperties().toByteArray(), &map));
    EXPECT_EQ(map.keys(), (QList<qint16> {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(map.valueInt8(1, 0), 3);
    EXPECT_EQ(map.valueInt64(8, 0), -1);
    EXPECT_TRUE(map.valueByteArray(9, "x").isEmpty());
}

TEST(TextMessageProperties, NumbersOutsideTheEnumerationsReadAsFallbacks)
{
    ArgMap map;
    map.setInt8(5, 6);
    map.setInt64(8, 77);
    test_support::LogCapture log;
    const TextMessageProperties properties = TextMessageProperties::fromByteArray(map.toByteArray());
    EXPECT_EQ(properties.m_issueStatus, IssueStatus::Backlog);
    EXPECT_EQ(properties.m_repliedToTextMessageId, 77);
    EXPECT_EQ(properties.m_priority, TextMessagePriority::Normal);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Unexpected value: 6"));
}

TEST(TextMessageProperties, ReadTimestampsAloneFromAWholeRecord)
{
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(4, 400);
    properties.m_issueAssignees = {1, 2};
    EXPECT_EQ(TextMessageProperties::textMessageReadTimestampsFromByteArray(properties.toByteArray()),
        properties.m_textMessageReadTimestamps);
    EXPECT_TRUE(
        TextMessageProperties::textMessageReadTimestampsFromByteArray(QByteArray::fromHex("ff")).isEmpty());
    EXPECT_TRUE(TextMessageProperties::textMessageReadTimestampsFromByteArray(QByteArray()).isEmpty());
}

TEST(TextMessageProperties, PrintFormLeavesOutReactions)
{
    TextMessageProperties properties;
    properties.m_issueAssignees = {5, -3};
    properties.m_textMessageUserReactions.setUserReaction(1, "x");
    EXPECT_EQ(properties.toString(),
        "TextMessageProperties[m_priority.name()=Normal, m_lastEditedUtcMillis=0, "
        "m_textMessageReadTimestamps=TextMessageReadTimestamps[], m_issueType.name()=Task, "
        "m_issueStatus.name()=Backlog, m_issueAssignees={5,-3}, "
        "m_dateTimeDuration.toDebugString()=DateTimeDuration[Null], m_repliedToTextMessageId=-1]");
}

TEST(AttachmentProperties, ByteFormAndPrintForm)
{
    ArgMap withoutKey1;
    withoutKey1.setBool(2, true);
    EXPECT_FALSE(AttachmentProperties::fromByteArray(withoutKey1.toByteArray()).m_hasThumbnail);
    AttachmentProperties properties;
    properties.m_hasThumbnail = true;
    EXPECT_EQ(properties.toByteArray(), QByteArray::fromHex("04010018020000000101"));
    EXPECT_EQ(properties.toString(), "AttachmentProperties[m_hasThumbnail=true]");
}

} // namespace
