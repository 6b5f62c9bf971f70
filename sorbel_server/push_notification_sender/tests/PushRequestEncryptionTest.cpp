#include "PushTestFixture.h"
#include "impl/PushRequestPoster.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using push_notification_sender_impl::PushRequestPoster;

// The member opens with the key and the first 16 bytes as the initial counter block to the
// compact JSON; every encryption draws a new vector, so two members of one object differ.
TEST(PushRequestEncryptionTest, SealsTheCompactJsonBehindAFreshVector)
{
    const QByteArray key
        = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const QJsonObject object {
        {"type", "2"}, {"title", "Ann Smith"}, {"body", QString::fromUtf8("Grüße, \"du\"\n")}};
    const QByteArray compact = QJsonDocument(object).toJson(QJsonDocument::Compact);

    test_support::LogCapture log;
    const QString first = PushRequestPoster::encryptToBase64(object, key);
    const QString second = PushRequestPoster::encryptToBase64(object, key);
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_NE(first, second);
    for (const QString &member : {first, second}) {
        EXPECT_FALSE(member.contains('\n'));
        const QByteArray sealed
            = QByteArray::fromBase64(member.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_EQ(sealed.toBase64(), member.toLatin1()) << "standard alphabet with padding";
        EXPECT_EQ(sealed.size(), compact.size() + 16);
        EXPECT_EQ(pushTestDecrypt(member, key), compact);
    }
    EXPECT_NE(first.left(22), second.left(22));
}

// A key of the wrong size gives the empty member with the cipher's
// Critical line, once per encryption.
TEST(PushRequestEncryptionTest, FailedEncryptionGivesTheEmptyText)
{
    struct Case
    {
        const char *name;
        QByteArray key;
    };
    const QList<Case> cases = {
        {"16-byte key", QByteArray(16, 'k')},
        {"33-byte key", QByteArray(33, 'k')},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        EXPECT_EQ(PushRequestPoster::encryptToBase64(QJsonObject {{"type", "1"}}, testCase.key), QString());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Invalid crypt key size."));
    }
}
