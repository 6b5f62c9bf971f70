/*
 * Checks the byte and print forms of users to import, singly and in lists. A shared sample user is
 * taken through a round trip, while lists built by hand supply what the writer would not produce:
 * repeated room ids, an unknown status, a missing element and a list element of the wrong kind.
 */
#include "impl/UserToImportSerializer.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using client_server_protocol::UserToImport;
using client_server_protocol_impl::UserToImportSerializer;
using test_support::LogCapture;

namespace {

// The tests below depend on these values: the password has 7 characters, and the room ids are
// given out of order so that sorting is visible.
UserToImport sampleUser()
{
    return UserToImport(QStringLiteral("maria"), QStringLiteral("s3cret!"), UserStatus::Active, true,
        UserProperties(), FlatSet<qint64>({4, 2}), FlatSet<qint64>({4}));
}

} // namespace

TEST(UserToImportSerializerTest, RecordsRoundTripWithNormalisedRoomIds)
{
    UserToImport read;
    ASSERT_TRUE(
        UserToImportSerializer::fromByteArray(UserToImportSerializer::toByteArray(sampleUser()), &read));
    EXPECT_EQ(read, sampleUser());

    ArgList args;
    args.appendString(QStringLiteral("maria"));
    args.appendString(QStringLiteral("pw"));
    // 7 matches no known status. The record is still accepted, with the status read as Suspended
    // and one line logged.
    args.appendInt8(7);
    args.appendBool(false);
    args.appendByteArray(QByteArray());
    // The unsorted list with a duplicate, 9, 3, 9, must come out as 3, 9.
    args.appendInt64List({9, 3, 9});
    args.appendInt64List({});
    LogCapture log;
    ASSERT_TRUE(UserToImportSerializer::fromByteArray(args.toByteArray(), &read));
    EXPECT_EQ(read.roomIds().values(), QList<qint64>({3, 9}));
    EXPECT_EQ(read.status(), UserStatus::Suspended);
    EXPECT_EQ(log.linesContaining("Unexpected intValue:").size(), 1);

    // Six of the seven elements remain. The log is cleared first because it still holds the line
    // about the status.
    args.removeLast();
    log.clear();
    EXPECT_FALSE(UserToImportSerializer::fromByteArray(args.toByteArray(), &read));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(UserToImportSerializerTest, PasswordIsPrintedByLengthOnly)
{
    const QString text = sampleUser().toString();
    EXPECT_FALSE(text.contains("s3cret!"));
    EXPECT_TRUE(text.contains("m_password.length()=7"));
    EXPECT_TRUE(text.contains("m_roomIds={2,4}"));
    EXPECT_EQ(UserToImport().toString(), "UserToImport[Null]");
}

TEST(UserToImportSerializerTest, ListKeepsNullRecordsAndRefusesOtherShapes)
{
    const QList<UserToImport> users = {sampleUser(), UserToImport()};
    QList<UserToImport> read;
    ASSERT_TRUE(UserToImportSerializer::fromByteArray(UserToImportSerializer::toByteArray(users), &read));
    EXPECT_EQ(read, users);

    ArgList withString;
    // The first element is a good record, so a reader that stored records as it went would change
    // the output before reaching the String.
    withString.appendByteArray(UserToImportSerializer::toByteArray(sampleUser()));
    withString.appendString(QStringLiteral("not a record"));
    LogCapture log;
    EXPECT_FALSE(UserToImportSerializer::fromByteArray(withString.toByteArray(), &read));
    EXPECT_FALSE(UserToImportSerializer::fromByteArray(QByteArray::fromHex("1a"), &read));
    EXPECT_EQ(read, users);
}
