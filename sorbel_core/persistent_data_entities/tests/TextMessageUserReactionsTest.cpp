#include <gtest/gtest.h>

#include "TextMessageUserReactions.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QThread>

namespace {

// Group texts and user ids, group by group, e.g. {"x:5,7", "y:9"}.
QStringList shape(const TextMessageUserReactions &reactions)
{
    QStringList groups;
    for (const auto &group : reactions.reactionGroups()) {
        QStringList users;
        for (const TextMessageUserReaction &reaction : group)
            users.append(QString::number(reaction.userId()));
        const QString text = group.isEmpty() ? QString() : group.constFirst().reactionUnicodeText();
        groups.append(text + ":" + users.join(","));
    }
    return groups;
}

// Reactions set in one call share a millisecond at most; the order inside a group follows the
// times, so consecutive reactions are kept apart.
void setReaction(TextMessageUserReactions *reactions, qint64 userId, const QString &text)
{
    QThread::msleep(2);
    reactions->setUserReaction(userId, text);
}

const QByteArray exampleReactionBytes = QByteArray::fromHex("0601000000"
                                                    "1a0100000078"
                                                    "0601000000"
                                                    "080500000000000000"
                                                    "08e803000000000000");

TEST(TextMessageUserReactions, GroupsReactionsByTextLargestFirst)
{
    TextMessageUserReactions reactions;
    setReaction(&reactions, 5, "x");
    setReaction(&reactions, 7, "x");
    setReaction(&reactions, 9, "y");
    EXPECT_EQ(shape(reactions), (QStringList {"x:5,7", "y:9"}));

    // User 9 moves to "x"; "y" disappears.
    setReaction(&reactions, 9, "x");
    EXPECT_EQ(shape(reactions), (QStringList {"x:5,7,9"}));
}

TEST(TextMessageUserReactions, SameTextAgainWithdraws)
{
    TextMessageUserReactions reactions;
    setReaction(&reactions, 5, "x");
    setReaction(&reactions, 5, "x");
    EXPECT_TRUE(reactions.reactionGroups().isEmpty());

    setReaction(&reactions, 5, "x");
    setReaction(&reactions, 6, "x");
    setReaction(&reactions, 5, "x");
    EXPECT_EQ(shape(reactions), (QStringList {"x:6"}));
}

TEST(TextMessageUserReactions, OtherTextReplacesWithNewTime)
{
    TextMessageUserReactions reactions;
    setReaction(&reactions, 5, "x");
    const qint64 firstTime = reactions.reactionGroups().at(0).at(0).createdUtcMillis();
    setReaction(&reactions, 5, "y");
    EXPECT_EQ(shape(reactions), (QStringList {"y:5"}));
    EXPECT_GT(reactions.reactionGroups().at(0).at(0).createdUtcMillis(), firstTime);
}

TEST(TextMessageUserReactions, EmptyTextWithdrawsWhateverTheUserHad)
{
    // Stored order "x" (1 reaction), "y" (2): decoding keeps it.
    ArgList args;
    args.appendInt32(2);
    args.appendString("x");
    args.appendInt32(1);
    args.appendInt64(5);
    args.appendInt64(100);
    args.appendString("y");
    args.appendInt32(2);
    args.appendInt64(6);
    args.appendInt64(110);
    args.appendInt64(7);
    args.appendInt64(120);
    TextMessageUserReactions reactions = TextMessageUserReactions::fromByteArray(args.toByteArray());
    EXPECT_EQ(shape(reactions), (QStringList {"x:5", "y:6,7"}));

    // No reaction of user 8: nothing changes, not even the group order.
    reactions.setUserReaction(8, QString());
    EXPECT_EQ(shape(reactions), (QStringList {"x:5", "y:6,7"}));
    // A negative user id is ignored.
    reactions.setUserReaction(-1, "x");
    EXPECT_EQ(shape(reactions), (QStringList {"x:5", "y:6,7"}));

    // Withdrawing user 6 normalises: both groups have one reaction now.
    reactions.setUserReaction(6, "");
    EXPECT_EQ(reactions.reactionGroups().size(), 2);
    reactions.setUserReaction(5, "");
    EXPECT_EQ(shape(reactions), (QStringList {"y:7"}));
}

TEST(TextMessageUserReactions, SettingAReactionPutsLargerGroupsFirst)
{
    ArgList args;
    args.appendInt32(2);
    args.appendString("x");
    args.appendInt32(1);
    args.appendInt64(5);
    args.appendInt64(100);
    args.appendString("y");
    args.appendInt32(2);
    args.appendInt64(6);
    args.appendInt64(110);
    args.appendInt64(7);
    args.appendInt64(120);
    TextMessageUserReactions reactions = TextMessageUserReactions::fromByteArray(args.toByteArray());
    reactions.setUserReaction(9, "z");
    EXPECT_EQ(shape(reactions).first(), "y:6,7");
}

TEST(TextMessageUserReactions, DocumentedExampleRoundTrips)
{
    EXPECT_EQ(exampleReactionBytes.size(), 34);
    test_support::LogCapture log;
    const TextMessageUserReactions reactions = TextMessageUserReactions::fromByteArray(exampleReactionBytes);
    ASSERT_EQ(reactions.reactionGroups().size(), 1);
    EXPECT_EQ(reactions.reactionGroups().at(0).at(0), TextMessageUserReaction("x", 5, 1000));
    EXPECT_EQ(reactions.toByteArray(), exampleReactionBytes);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(TextMessageUserReactions, TruncatedOrMalformedInputGivesNoReactions)
{
    const QList<QByteArray> inputs {
        exampleReactionBytes.left(exampleReactionBytes.size() - 9), // the last reaction lacks its time
        exampleReactionBytes.left(exampleReactionBytes.size() - 1), // not an ArgList any more
        QByteArray::fromHex("0602000000") + exampleReactionBytes.mid(5), // two groups announced, one present
    };
    for (const QByteArray &bytes : inputs) {
        test_support::LogCapture log;
        EXPECT_TRUE(TextMessageUserReactions::fromByteArray(bytes).reactionGroups().isEmpty())
            << bytes.toHex().data();
        EXPECT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().value(0).type, QtCriticalMsg);
    }
}

TEST(TextMessageUserReactions, HugeCountsAreBoundedByTheBytes)
{
    ArgList args;
    args.appendInt32(0x7fffffff);
    args.appendString("x");
    args.appendInt32(0x7fffffff);
    args.appendInt64(5);
    args.appendInt64(1000);
    test_support::LogCapture log;
    EXPECT_TRUE(TextMessageUserReactions::fromByteArray(args.toByteArray()).reactionGroups().isEmpty());
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(TextMessageUserReactions, EmptyFormsAndNullReactions)
{
    EXPECT_TRUE(TextMessageUserReactions().toByteArray().isEmpty());
    EXPECT_TRUE(TextMessageUserReactions::fromByteArray(QByteArray()).reactionGroups().isEmpty());
    ArgList zeroGroups;
    zeroGroups.appendInt32(0);
    EXPECT_TRUE(TextMessageUserReactions::fromByteArray(zeroGroups.toByteArray()).reactionGroups().isEmpty());
    ArgList negativeCount;
    negativeCount.appendInt32(-3);
    EXPECT_TRUE(
        TextMessageUserReactions::fromByteArray(negativeCount.toByteArray()).reactionGroups().isEmpty());

    // A group whose reactions all have negative user ids decodes as an empty group, which
    // re-encodes with an empty text and count 0.
    ArgList negativeUsers;
    negativeUsers.appendInt32(1);
    negativeUsers.appendString("x");
    negativeUsers.appendInt32(2);
    negativeUsers.appendInt64(-1);
    negativeUsers.appendInt64(10);
    negativeUsers.appendInt64(-2);
    negativeUsers.appendInt64(20);
    const TextMessageUserReactions decoded
        = TextMessageUserReactions::fromByteArray(negativeUsers.toByteArray());
    ASSERT_EQ(decoded.reactionGroups().size(), 1);
    EXPECT_TRUE(decoded.reactionGroups().at(0).isEmpty());
    ArgList reencoded;
    reencoded.appendInt32(1);
    reencoded.appendString(QString());
    reencoded.appendInt32(0);
    EXPECT_EQ(decoded.toByteArray(), reencoded.toByteArray());

    EXPECT_EQ(TextMessageUserReaction(QString(), 1, 10), TextMessageUserReaction(QString(), 2, 20));
    EXPECT_NE(TextMessageUserReaction("x", 1, 10), TextMessageUserReaction("x", 1, 11));
}

TEST(TextMessageUserReactions, DecodingSortsAGroupByTime)
{
    ArgList args;
    args.appendInt32(1);
    args.appendString("x");
    args.appendInt32(3);
    args.appendInt64(1);
    args.appendInt64(300);
    args.appendInt64(2);
    args.appendInt64(100);
    args.appendInt64(3);
    args.appendInt64(200);
    EXPECT_EQ(shape(TextMessageUserReactions::fromByteArray(args.toByteArray())), (QStringList {"x:2,3,1"}));
}

} // namespace
