/*
 * Checks the settings for a directory server: the null value, the shared defaults and the byte
 * form. A null object writes no bytes and empty bytes read as null, so absence survives a round
 * trip without a log line. Other values become an argument list of eleven elements, which the
 * tests probe by dropping the last one or adding another.
 */
#include <gtest/gtest.h>

#include "DirectoryServerOptions.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

TEST(DirectoryServerOptionsTest, NullAndDefaults)
{
    const DirectoryServerOptions null;
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.hostPort().isNull());
    EXPECT_EQ(null.userSyncIntervalInMillis(), 0);
    EXPECT_EQ(null.fieldMapping(), DirectoryFieldMapping());
    EXPECT_TRUE(null.toByteArray().isEmpty());
    EXPECT_EQ(null.toString(), QStringLiteral("DirectoryServerOptions[Null]"));

    const DirectoryServerOptions &defaults = DirectoryServerOptions::defaultOptions();
    EXPECT_FALSE(defaults.isNull());
    EXPECT_FALSE(defaults.isDirectoryServerEnabled());
    // The default host is empty but the pair is still not null, so isNull() does not tell whether
    // a host was entered.
    EXPECT_FALSE(defaults.hostPort().isNull());
    EXPECT_EQ(defaults.hostPort().host(), QString());
    EXPECT_EQ(defaults.hostPort().port(), 636);
    EXPECT_TRUE(defaults.isSslEnabled());
    EXPECT_TRUE(defaults.isUserSyncEnabled());
    // One hour: 60 * 60 * 1000 milliseconds.
    EXPECT_EQ(defaults.userSyncIntervalInMillis(), 3600000);
    EXPECT_EQ(defaults.fieldMapping(), DirectoryFieldMapping::defaultMapping());
    // Compares addresses, not values: repeated calls must hand out the same object and not a fresh
    // copy.
    EXPECT_EQ(&defaults, &DirectoryServerOptions::defaultOptions());
}

TEST(DirectoryServerOptionsTest, RoundTrip)
{
    test_support::LogCapture log;
    EXPECT_EQ(DirectoryServerOptions::fromByteArray(DirectoryServerOptions::defaultOptions().toByteArray()),
        DirectoryServerOptions::defaultOptions());

    DirectoryFieldMapping mapping;
    mapping.setAttributeName(UserPropertyKey::LastName, QStringLiteral("surname"));
    // The flags, port, interval and mapping all differ from the defaults, so a reader that fell
    // back to a default for one of them would break the equality below.
    const DirectoryServerOptions options(true, HostPort(QStringLiteral("ldap.example.org"), 389), false,
        QStringLiteral("cn=admin"), QStringLiteral("s3cret"), QStringLiteral("ou=people"),
        QStringLiteral("uid"), false, 60000, mapping);
    const DirectoryServerOptions readBack = DirectoryServerOptions::fromByteArray(options.toByteArray());
    EXPECT_EQ(readBack, options);
    EXPECT_EQ(readBack.adminPassword(), QStringLiteral("s3cret"));
    EXPECT_EQ(readBack.fieldMapping().attributeName(UserPropertyKey::LastName), QStringLiteral("surname"));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DirectoryServerOptionsTest, EmptyInputIsNullWithoutLog)
{
    test_support::LogCapture log;
    EXPECT_TRUE(DirectoryServerOptions::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DirectoryServerOptionsTest, TenElementsOrNoListGiveNullWithLog)
{
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(DirectoryServerOptions::defaultOptions().toByteArray(), &args));
    // Leaves ten elements, at indexes 0 to 9, so the read of the eleventh at index 10 fails and
    // the whole result is null, not partly filled.
    ASSERT_TRUE(args.removeLast());

    test_support::LogCapture log;
    EXPECT_TRUE(DirectoryServerOptions::fromByteArray(args.toByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read QByteArray by index 10")));

    // The next input fails earlier, before any element is looked up, so its message must be
    // checked on its own.
    log.clear();
    EXPECT_TRUE(DirectoryServerOptions::fromByteArray(QByteArray::fromHex("01")).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot create ArgList from QByteArray")));
}

TEST(DirectoryServerOptionsTest, ElementsAfterTheEleventhAreIgnored)
{
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(DirectoryServerOptions::defaultOptions().toByteArray(), &args));
    // A twelfth element causes no failure and does not alter the result.
    args.appendInt32(42);
    EXPECT_EQ(
        DirectoryServerOptions::fromByteArray(args.toByteArray()), DirectoryServerOptions::defaultOptions());
}

TEST(DirectoryServerOptionsTest, EmptyHostStillGivesNonNullHostPort)
{
    // An empty host with port 0 could pass for a missing pair, but it must come back non-null, as
    // must the options around it.
    const DirectoryServerOptions options(true, HostPort(QString(), 0), false, QString(), QString(), QString(),
        QString(), false, 0, DirectoryFieldMapping());
    const DirectoryServerOptions readBack = DirectoryServerOptions::fromByteArray(options.toByteArray());
    EXPECT_FALSE(readBack.isNull());
    EXPECT_FALSE(readBack.hostPort().isNull());
}
