/*
 * Pins down how result codes map to numbers and names, and how the code, DN and diagnostic text of
 * a response become a result object. The hex vectors are split into elements first and then handed
 * to the decoder, so the failures tested concern the elements' number, types and sizes. Two kinds
 * of failure must stay apart: an unknown code number still gives a usable result with the code
 * Other, whereas components of the wrong shape give a null one. Each logs a critical line with its
 * own text.
 */
#include <gtest/gtest.h>

#include "Asn1ArgList.h"
#include "LdapResult.h"
#include "impl/LDAPUtils.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QSet>

namespace {

LdapResult decodeLdapResultHex(const char *hex)
{
    Asn1ArgList args;
    // The split has to succeed for the malformed vectors too, the empty one included; otherwise
    // the decoder would not be what is tested.
    EXPECT_TRUE(Asn1ArgList::fromByteArray(QByteArray::fromHex(hex), &args)) << hex;
    return ldap_impl::LDAPUtils::asn1ArgsToLDAPResult(args);
}

} // namespace

TEST(LdapResultCode, TheThirtyNineCodesOfTheStandardAndTheirNames)
{
    const QList<QPair<int, QString>> table = {{0, "Success"}, {1, "OperationsError"}, {2, "ProtocolError"},
        {3, "TimeLimitExceeded"}, {4, "SizeLimitExceeded"}, {5, "CompareFalse"}, {6, "CompareTrue"},
        {7, "AuthMethodNotSupported"}, {8, "StrongerAuthRequired"}, {10, "Referral"},
        {11, "AdminLimitExceeded"}, {12, "UnavailableCriticalExtension"}, {13, "ConfidentialityRequired"},
        {14, "SaslBindInProgress"}, {16, "NoSuchAttribute"}, {17, "UndefinedAttributeType"},
        {18, "InappropriateMatching"}, {19, "ConstraintViolation"}, {20, "AttributeOrValueExists"},
        {21, "InvalidAttributeSyntax"}, {32, "NoSuchObject"}, {33, "AliasProblem"}, {34, "InvalidDNSyntax"},
        {36, "AliasDereferencingProblem"}, {48, "InappropriateAuthentication"}, {49, "InvalidCredentials"},
        {50, "InsufficientAccessRights"}, {51, "Busy"}, {52, "Unavailable"}, {53, "UnwillingToPerform"},
        {54, "LoopDetect"}, {64, "NamingViolation"}, {65, "ObjectClassViolation"},
        {66, "NotAllowedOnNonLeaf"}, {67, "NotAllowedOnRDN"}, {68, "EntryAlreadyExists"},
        {69, "ObjectClassModsProhibited"}, {71, "AffectsMultipleDSAs"}, {80, "Other"}};
    ASSERT_EQ(table.size(), 39);
    // Collects the accepted numbers for the sweep over 0 to 255 further down.
    QSet<int> known;
    test_support::LogCapture log;
    for (const auto &[value, name] : table) {
        // Starting from Busy, 51, shows whether fromInt really writes its output: for 0 the code
        // must change to Success.
        LdapResultCode code = LdapResultCode::Busy;
        ASSERT_TRUE(LdapResultCode::fromInt(value, &code)) << value;
        EXPECT_EQ(code.value(), value);
        EXPECT_EQ(code.name(), name);
        EXPECT_EQ(
            code.toString(), name + QStringLiteral(" (") + QString::number(value) + QStringLiteral(")"));
        known.insert(value);
    }
    EXPECT_TRUE(log.lines().isEmpty());

    // Gaps between the codes and values beyond them. 256 would pass as 0 if the number were cut to
    // one octet.
    for (int value : {-1, 9, 15, 22, 31, 35, 37, 47, 55, 63, 70, 72, 79, 81, 118, 255, 256, 4096}) {
        log.clear();
        LdapResultCode code = LdapResultCode::Busy;
        EXPECT_FALSE(LdapResultCode::fromInt(value, &code)) << value;
        // A refused value must leave the caller's code untouched, here still Busy.
        EXPECT_EQ(code, LdapResultCode(LdapResultCode::Busy));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().first().text, QStringLiteral("Unexpected value: ") + QString::number(value));
    }
    // Compares with the table in both directions, so a code accepted without being listed fails as
    // well.
    for (int value = 0; value < 256; ++value) {
        LdapResultCode code;
        EXPECT_EQ(LdapResultCode::fromInt(value, &code), known.contains(value)) << value;
    }

    // The refused values of the sweep have been logged, so the capture is emptied before the next
    // check.
    log.clear();
    LdapResultCode outside;
    // Writing m_value directly bypasses the check in fromInt. name() must then fall back to the
    // bare number and log a text that differs from fromInt's.
    outside.m_value = 9;
    EXPECT_EQ(outside.name(), QStringLiteral("9"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected m_value: 9")));
}

TEST(LdapResult, DefaultIsNullOtherWithEmptyTexts)
{
    const LdapResult result;
    EXPECT_TRUE(result.m_isNull);
    // The default code is Other, 80, and not 0, so a result that was never filled in does not read
    // as Success.
    EXPECT_EQ(result.m_code.value(), 80);
    EXPECT_TRUE(result.m_dn.isEmpty());
    EXPECT_TRUE(result.m_diagnosticMessage.isEmpty());
    EXPECT_EQ(LdapResultCode(LdapResultCode::Other).name(), QStringLiteral("Other"));
    EXPECT_EQ(LdapResultCode(LdapResultCode::Success).toString(), QStringLiteral("Success (0)"));
}

TEST(LdapResult, DecodesTheThreeComponents)
{
    test_support::LogCapture log;
    const LdapResult success = decodeLdapResultHex("0a0100 0400 0400");
    EXPECT_FALSE(success.m_isNull);
    EXPECT_EQ(success.m_code, LdapResultCode(LdapResultCode::Success));
    EXPECT_TRUE(success.m_dn.isEmpty());
    EXPECT_TRUE(success.m_diagnosticMessage.isEmpty());

    // 31 hex is 49, InvalidCredentials. The empty DN still shows up in the text as m_dn= with
    // nothing behind it.
    const LdapResult refused = decodeLdapResultHex("0a0131 0400 04056572726f72");
    EXPECT_FALSE(refused.m_isNull);
    EXPECT_EQ(refused.m_code.value(), 49);
    EXPECT_EQ(refused.toString(),
        QStringLiteral("m_code=InvalidCredentials (49), m_dn=, m_diagnosticMessage=error"));

    // The DN has 8 octets but 7 characters, since c3a9 is a single letter in UTF-8.
    const LdapResult texts = decodeLdapResultHex("0a0120 0408 6f3dc3a92c633d78 0400");
    EXPECT_EQ(texts.m_code, LdapResultCode(LdapResultCode::NoSuchObject));
    EXPECT_EQ(texts.m_dn, QStringLiteral("o=\u00e9,c=x"));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(LdapResult, ElementsAfterTheThirdAreIgnored)
{
    // The reference result, with code 0a hex, 10. toString covers all three fields, so comparing
    // the texts compares the whole result.
    const LdapResult plain = decodeLdapResultHex("0a010a 0400 040161");
    // A referral [3] with one URI, then the serverSaslCreds [7] of a Bind response.
    const LdapResult withMore = decodeLdapResultHex("0a010a 0400 040161 a305 0403 6c3a2f 8702 0102");
    EXPECT_FALSE(withMore.m_isNull);
    EXPECT_EQ(withMore.m_code, plain.m_code);
    EXPECT_EQ(withMore.toString(), plain.toString());
}

TEST(LdapResult, ACodeOutsideTheStandardIsAnErrorThatStillEndsTheOperation)
{
    // The codes are 9, 4096 and 118. The number is replaced by Other, but the result is not null
    // and keeps the diagnostic text, so the caller still gets an answer.
    for (const char *hex : {"0a0109 0400 040161", "0a021000 0400 040161", "0a0176 0400 040161"}) {
        test_support::LogCapture log;
        const LdapResult result = decodeLdapResultHex(hex);
        EXPECT_FALSE(result.m_isNull) << hex;
        EXPECT_EQ(result.m_code, LdapResultCode(LdapResultCode::Other));
        EXPECT_EQ(result.m_diagnosticMessage, QStringLiteral("a"));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_TRUE(log.lines().first().text.startsWith(QStringLiteral("Unexpected value: ")));
    }
}

TEST(LdapResult, MalformedComponentsGiveWrongArgsAndNull)
{
    // In turn: INTEGER for the code, two elements, none, ENUMERATED for the DN, SEQUENCE for the
    // text, a code without octets, and a code of five octets, refused although its value is 0.
    for (const char *hex : {"020100 0400 0400", "0a0100 0400", "", "0a0100 0a0100 0400", "0a0100 0400 3000",
             "0a00 0400 0400", "0a050000000000 0400 0400"}) {
        test_support::LogCapture log;
        const LdapResult result = decodeLdapResultHex(hex);
        // The code is Other here as it is for an unknown number; m_isNull is what tells the two
        // apart.
        EXPECT_TRUE(result.m_isNull) << hex;
        EXPECT_EQ(result.m_code, LdapResultCode(LdapResultCode::Other));
        ASSERT_EQ(log.lines().size(), 1) << hex;
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().first().text, QStringLiteral("Wrong args."));
    }
}
