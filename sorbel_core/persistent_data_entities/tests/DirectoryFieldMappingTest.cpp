/*
 * Checks a table from user property keys to directory attribute names, with its defaults, printed
 * form and byte form. The bytes are a flat argument list in which an Int16 key and a string name
 * alternate, and the tests build such lists by hand to probe the reader. Supported keys that the
 * list leaves out get empty names, and a malformed list gives the all-empty mapping.
 */
#include <gtest/gtest.h>

#include "DirectoryFieldMapping.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

namespace {

// Title is printed first although FirstName is the first supported key, so the printed order is
// not that of supportedKeys().
const QString DefaultMappingText = QStringLiteral(
    "DirectoryFieldMapping[Title=, FirstName=givenName, MiddleName=initials, LastName=sn, "
    "Nickname=displayName, "
    "DateOfBirth=, JobTitle=title, JobDepartment=department, JobDescription=, PhoneNumbers=telephoneNumber, "
    "EmailAddresses=mail, SocialProfileUrls=, PostalAddresses=streetAddress, UserAvatar=thumbnailPhoto]");

// Goes through UserPropertyKey::allValues() and not just the supported keys, so a name under any
// other listed key is noticed too.
bool allNamesEmpty(const DirectoryFieldMapping &mapping)
{
    for (const UserPropertyKey &key : UserPropertyKey::allValues()) {
        if (!mapping.attributeName(key).isEmpty()) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(DirectoryFieldMappingTest, DefaultMappingPrintsItsTable)
{
    EXPECT_EQ(DirectoryFieldMapping::defaultMapping().toString(), DefaultMappingText);
    EXPECT_EQ(DirectoryFieldMapping::supportedKeys().size(), 14);
    EXPECT_EQ(DirectoryFieldMapping::supportedKeys().first(), UserPropertyKey::FirstName);
    EXPECT_EQ(DirectoryFieldMapping::defaultMapping().attributeName(UserPropertyKey::JobTitle),
        QStringLiteral("title"));
    EXPECT_EQ(DirectoryFieldMapping::defaultMapping().attributeName(UserPropertyKey::Title), QString());
}

TEST(DirectoryFieldMappingTest, DefaultConstructorMapsEverySupportedKeyToNothing)
{
    const DirectoryFieldMapping mapping;
    EXPECT_TRUE(allNamesEmpty(mapping));
    EXPECT_TRUE(mapping.toString().startsWith(QStringLiteral("DirectoryFieldMapping[Title=, FirstName=, ")));
    // A key outside the supported ones gives an empty string, in the empty and the default mapping
    // alike.
    EXPECT_EQ(mapping.attributeName(UserPropertyKey::PersonalGlobalPermissions), QString());
    EXPECT_EQ(
        DirectoryFieldMapping::defaultMapping().attributeName(UserPropertyKey::PersonalGlobalPermissions),
        QString());
}

TEST(DirectoryFieldMappingTest, RoundTripAndEmptyInput)
{
    const QByteArray bytes = DirectoryFieldMapping::defaultMapping().toByteArray();
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &args));
    // 14 keys with a key and a name element each make 28, so empty names such as that of Title are
    // written as well.
    EXPECT_EQ(args.size(), 28);

    test_support::LogCapture log;
    EXPECT_EQ(DirectoryFieldMapping::fromByteArray(bytes), DirectoryFieldMapping::defaultMapping());
    EXPECT_EQ(DirectoryFieldMapping::fromByteArray(QByteArray()), DirectoryFieldMapping());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(DirectoryFieldMappingTest, OnePairFillsOnlyItsKey)
{
    ArgList args;
    // 2 is the number of FirstName. The width matters: the same number as Int32 is refused in the
    // malformed cases.
    args.appendInt16(2);
    args.appendString(QStringLiteral("firstNameAttr"));
    const DirectoryFieldMapping mapping = DirectoryFieldMapping::fromByteArray(args.toByteArray());
    EXPECT_EQ(mapping.attributeName(UserPropertyKey::FirstName), QStringLiteral("firstNameAttr"));
    int emptyCount = 0;
    for (const UserPropertyKey &key : DirectoryFieldMapping::supportedKeys()) {
        emptyCount += mapping.attributeName(key).isEmpty() ? 1 : 0;
    }
    EXPECT_EQ(emptyCount, 13);
}

TEST(DirectoryFieldMappingTest, UnknownKeyIsStoredUnderUndefined)
{
    ArgList args;
    args.appendInt16(99);
    args.appendString(QStringLiteral("odd"));
    test_support::LogCapture log;
    const DirectoryFieldMapping mapping = DirectoryFieldMapping::fromByteArray(args.toByteArray());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected intValue: 99")));
    // The number 99 is lost but its name is kept under Undefined, which then prints as an extra
    // entry ahead of Title.
    EXPECT_EQ(mapping.attributeName(UserPropertyKey::Undefined), QStringLiteral("odd"));
    EXPECT_TRUE(
        mapping.toString().startsWith(QStringLiteral("DirectoryFieldMapping[Undefined=odd, Title=, ")));
}

TEST(DirectoryFieldMappingTest, MalformedInputGivesAllEmptyMapping)
{
    // Key 4 has no name after it. The pair before it is well formed but must not survive, since
    // the result is the empty mapping and not a half-filled one.
    ArgList trailingKey;
    trailingKey.appendInt16(2);
    trailingKey.appendString(QStringLiteral("givenName"));
    trailingKey.appendInt16(4);

    ArgList wrongKind;
    wrongKind.appendInt32(2);
    wrongKind.appendString(QStringLiteral("givenName"));

    const QByteArray inputs[]
        = {trailingKey.toByteArray(), wrongKind.toByteArray(), QByteArray::fromHex("ff")};
    for (const QByteArray &input : inputs) {
        test_support::LogCapture log;
        const DirectoryFieldMapping mapping = DirectoryFieldMapping::fromByteArray(input);
        EXPECT_EQ(mapping, DirectoryFieldMapping()) << input.toHex().constData();
        // A failure is reported once for each input, whichever step of the reading it stops.
        EXPECT_EQ(log.lines().size(), 1);
    }
}
