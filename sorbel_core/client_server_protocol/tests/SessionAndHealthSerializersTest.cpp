/*
 * Checks how session records and server health samples are written to bytes and read back. Each
 * test starts from one filled object, compares its bytes with an argument list, then reads null,
 * shortened or wrongly typed input. The output variable is reused from step to step on purpose:
 * what an earlier read left in it shows whether a refused read has touched it.
 */
#include "impl/SorbelServerHealthSerializer.h"
#include "impl/UserSessionInfoSerializer.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using namespace client_server_protocol_impl;
using test_support::LogCapture;

TEST(SessionAndHealthSerializersTest, UserSessionInfoAndItsList)
{
    const UserSessionInfo info(QByteArray(16, '\x07'), 1700000000000, 0x7f000001, ClientType::iOS);
    const QByteArray bytes = UserSessionInfoSerializer::toByteArray(info);
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &args));
    ASSERT_EQ(args.size(), 4);
    QByteArray hash;
    qint64 created = 0;
    quint32 address = 0;
    qint8 clientType = 0;
    // Each getter checks the kind of the element as well as its index, so this pins the order
    // ByteArray, Int64, UInt32, Int8.
    EXPECT_TRUE(args.getByteArray(0, &hash) && args.getInt64(1, &created) && args.getUInt32(2, &address)
        && args.getInt8(3, &clientType));
    EXPECT_EQ(hash, QByteArray(16, '\x07'));
    EXPECT_EQ(address, 0x7f000001u);
    // The client type is compared as a plain number, so renumbering ClientType::iOS would fail
    // here even though a round trip would still pass.
    EXPECT_EQ(clientType, 5);

    UserSessionInfo read;
    ASSERT_TRUE(UserSessionInfoSerializer::fromByteArray(bytes, &read));
    EXPECT_EQ(read, info);
    EXPECT_TRUE(UserSessionInfoSerializer::toByteArray(UserSessionInfo()).isEmpty());
    ASSERT_TRUE(UserSessionInfoSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isNull());

    // The null record sits between two filled ones to show that its empty element keeps its place
    // and is not dropped from the list.
    const QList<UserSessionInfo> infos = {info, UserSessionInfo(), info};
    QList<UserSessionInfo> readList;
    ASSERT_TRUE(
        UserSessionInfoSerializer::fromByteArray(UserSessionInfoSerializer::toByteArray(infos), &readList));
    EXPECT_EQ(readList, infos);

    ArgList withString;
    withString.appendString(QStringLiteral("no"));
    LogCapture log;
    EXPECT_FALSE(UserSessionInfoSerializer::fromByteArray(withString.toByteArray(), &readList));
    // The refused list must leave the three records of the previous read in place.
    EXPECT_EQ(readList, infos);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "\"Cannot read QByteArray by index 0\"");
}

TEST(SessionAndHealthSerializersTest, HealthSampleWithAndWithoutFreeDiskSpace)
{
    // All sixteen values differ, so any two fields swapped by the writer change the bytes.
    const SorbelServerHealth health(
        1000, 2000, 3000, 400, 50, 60, 7000, 800, 90, 12.5, 3.25, 1.0, 11, 12, 13, 14);
    const QByteArray bytes = SorbelServerHealthSerializer::toByteArray(health);
    SorbelServerHealth read;
    ASSERT_TRUE(SorbelServerHealthSerializer::fromByteArray(bytes, &read));
    EXPECT_EQ(read, health);
    // The free disk space, fourth in the sample, travels last.
    ArgList expected;
    for (qint64 value : {1000, 2000, 3000, 50, 60, 7000, 800, 90}) {
        expected.appendInt64(value);
    }
    for (double value : {12.5, 3.25, 1.0}) {
        expected.appendDouble(value);
    }
    for (qint32 value : {11, 12, 13, 14}) {
        expected.appendInt32(value);
    }
    expected.appendInt64(400);
    EXPECT_EQ(bytes, expected.toByteArray());

    ArgList fifteen;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &fifteen));
    // Eight Int64, three Double and four Int32 make fifteen elements, and the free disk space is
    // the sixteenth.
    ASSERT_EQ(fifteen.size(), 16);
    fifteen.removeLast();
    ASSERT_TRUE(SorbelServerHealthSerializer::fromByteArray(fifteen.toByteArray(), &read));
    // Without the sixteenth element the sample is still accepted, and -1 stands for a free disk
    // space that was not sent.
    EXPECT_EQ(read.freeDiskSpaceInBytes(), -1);
    EXPECT_EQ(read.udpDataOutputInBytesPerSecond(), 14);

    // A null sample is written with its measurements; zero bytes read as the null sample.
    EXPECT_FALSE(SorbelServerHealthSerializer::toByteArray(SorbelServerHealth()).isEmpty());
    ASSERT_TRUE(SorbelServerHealthSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isNull());

    // Fourteen elements are one fewer than the shortest accepted form, which is refused without a
    // log line.
    fifteen.removeLast();
    LogCapture log;
    // The previous read left a null sample here, so a filled one is put back to show that the
    // failing read does not overwrite it.
    read = health;
    EXPECT_FALSE(SorbelServerHealthSerializer::fromByteArray(fifteen.toByteArray(), &read));
    EXPECT_EQ(read, health);
    EXPECT_TRUE(log.lines().isEmpty());
}
