/*
 * Checks the message type table: which integer codes become types, how a type is named and which
 * types may be compressed. Two ways in are compared: fromInt looks a code up and logs a refusal,
 * while fromRawValue keeps the number as it is, so that only name() complains later. allValues
 * then drives the checks over the whole table, with totals written out by hand so that an added or
 * dropped type shows up here.
 */
#include "core/NetworkMessageType.h"

#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using client_server_protocol::NetworkMessageType;
using test_support::LogCapture;

TEST(NetworkMessageTypeTest, FromIntAcceptsTableCodesAndNamesThem)
{
    LogCapture log;
    EXPECT_EQ(NetworkMessageType::fromInt(7), NetworkMessageType::LoginRequest);
    EXPECT_EQ(NetworkMessageType::fromInt(7).name(), "LoginRequest");
    EXPECT_EQ(NetworkMessageType::fromInt(425).name(), "CallEndedEvent");
    EXPECT_EQ(NetworkMessageType::fromInt(78).name(), "InitConnectionRequest");
    EXPECT_EQ(
        NetworkMessageType::fromInt(32512), NetworkMessageType::NetworkMessageWithCompressedArgsDataMark);
    EXPECT_EQ(NetworkMessageType::fromInt(32512).name(), "NetworkMessageWithCompressedArgsDataMark");
    // Zero is a table code, so it gives Unknown without a log line; the silence tells it from a
    // refused code, which gives Unknown too.
    EXPECT_EQ(NetworkMessageType::fromInt(0), NetworkMessageType::Unknown);
    EXPECT_EQ(NetworkMessageType().name(), "Unknown");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(NetworkMessageTypeTest, FromIntRefusesEverythingElseWithOneLine)
{
    // 5 is a gap, 428 is one past the last ordinary code, and 32511 and 32513 flank the mark.
    // 65543 is 65536 + 7: cut to 16 bits before the check, it would pass as LoginRequest.
    for (int value : {5, -1, 65543, 428, 32511, 32513, 65535}) {
        // A fresh capture for each value keeps the count of one line exact.
        LogCapture log;
        EXPECT_EQ(NetworkMessageType::fromInt(value), NetworkMessageType::Unknown) << value;
        ASSERT_EQ(log.lines().size(), 1) << value;
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_TRUE(log.lines().first().text.startsWith("Unexpected value:"))
            << log.lines().first().text.toStdString();
        EXPECT_TRUE(log.lines().first().text.contains(QString::number(value)));
    }
}

TEST(NetworkMessageTypeTest, NameOfRawValueOutsideTableIsDecimal)
{
    LogCapture log;
    EXPECT_EQ(NetworkMessageType::fromRawValue(5).name(), "5");
    EXPECT_EQ(NetworkMessageType::fromRawValue(-3).name(), "-3");
    // One line for each name() call; fromRawValue itself adds none.
    EXPECT_EQ(log.linesContaining("Unexpected m_value:").size(), 2);
}

TEST(NetworkMessageTypeTest, CompressibleSetIsThePictureAndMediaTypes)
{
    const QList<int> neverCompressed
        = {20, 51, 132, 161, 162, 163, 165, 176, 209, 245, 247, 378, 380, 394, 395};
    for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
        EXPECT_EQ(type.isCompressible(), !neverCompressed.contains(type.value())) << type.value();
    }
    // The set is a list of exceptions, so a number outside the table, such as 5, counts as
    // compressible.
    EXPECT_TRUE(NetworkMessageType::fromRawValue(5).isCompressible());
    EXPECT_TRUE(NetworkMessageType::fromInt(19).isCompressible());
    EXPECT_FALSE(NetworkMessageType::fromInt(161).isCompressible());
}

TEST(NetworkMessageTypeTest, AllValuesIsTheWholeTableInAscendingOrder)
{
    const QList<NetworkMessageType> &values = NetworkMessageType::allValues();
    ASSERT_EQ(values.size(), 324);
    // Equal addresses: the list is handed out by reference to one object, not built again for each
    // call.
    EXPECT_EQ(&values, &NetworkMessageType::allValues());
    const QList<int> head = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 14};
    for (int i = 0; i < head.size(); ++i) {
        EXPECT_EQ(values.at(i).value(), head.at(i));
    }
    const QList<int> tail = {425, 426, 427, 32512};
    for (int i = 0; i < tail.size(); ++i) {
        // Counts back from the end: with 324 values and a tail of 4, i = 0 reads index 320, which
        // must hold 425.
        EXPECT_EQ(values.at(values.size() - tail.size() + i).value(), tail.at(i));
    }
    int requests = 0;
    int responses = 0;
    int others = 0;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0) {
            // Strictly less, so this rules out duplicate codes as well as wrong order.
            EXPECT_LT(values.at(i - 1).value(), values.at(i).value());
        }
        const QString name = values.at(i).name();
        EXPECT_EQ(NetworkMessageType::fromInt(values.at(i).value()), values.at(i));
        if (name.endsWith("Request")) {
            ++requests;
        } else if (name.endsWith("Response")) {
            ++responses;
        } else if (name.endsWith("Event") || name.endsWith("Command") || name.endsWith("Broadcast")) {
            ++others;
        }
    }
    // 136 + 136 + 50 = 322; the two entries left of 324 are Unknown and the compressed-data mark,
    // whose names have none of these endings.
    EXPECT_EQ(requests, 136);
    EXPECT_EQ(responses, 136);
    EXPECT_EQ(others, 50);
}

TEST(NetworkMessageTypeTest, EveryCodeUpToTheLastIsEitherATypeOrAGap)
{
    LogCapture log;
    int known = 0;
    for (int code = 1; code <= NetworkMessageType::MaxMessageTypeCode; ++code) {
        if (NetworkMessageType::isKnownValue(code)) {
            ++known;
        }
    }
    // The loop starts after Unknown (0) and ends before 32512, so 322 of the 324 entries are met.
    EXPECT_EQ(known, 322);
    // Gaps named by the table's layout.
    for (int gap : {5, 11, 13, 21, 28, 47, 50, 53, 54, 67, 68, 71, 73, 79, 89, 94, 95, 98, 101, 104, 109, 118,
             123, 131, 133, 134, 139, 142, 145, 154, 156, 169, 170, 196, 197, 204, 205, 214, 222, 314, 318,
             324, 328, 356, 359, 401, 404}) {
        EXPECT_FALSE(NetworkMessageType::isKnownValue(gap)) << gap;
    }
}
