#include <gtest/gtest.h>

#include "ServerProperty.h"
#include "UserSessionSnapshot.h"

// Print forms end up in log files: no password, private key or token may appear in them.
TEST(SecretPrintFormsTest, NoPrintFormShowsASecret)
{
    const QString password = QStringLiteral("Pa55-word-never-logged");
    const QString privateKey = QStringLiteral("-----BEGIN PRIVATE KEY-----never-logged");
    const QByteArray pemKey("-----BEGIN EC PRIVATE KEY-----never-logged");
    const QByteArray tokenSecret = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    const QByteArray tokenHash = WebApiAccessToken::tokenHashOf(tokenSecret);
    const QString deviceToken = QStringLiteral("device-token-never-logged");
    const QByteArray encryptionKey("encryption-key-never-logged");

    const DirectoryServerOptions directory(true, HostPort(QStringLiteral("ldap"), 636), true,
        QStringLiteral("cn=admin"), password, QString(), QString(), true, 1,
        DirectoryFieldMapping::defaultMapping());
    const SmtpServerOptions smtp(QStringLiteral("smtp"), 587, QStringLiteral("user"), password,
        QStringLiteral("a@b.cd"), QString(), false, false);
    const CustomPushOptionsForAndroid android(QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("k"),
        QStringLiteral("kid"), privateKey, QStringLiteral("e"), QStringLiteral("t"));
    const ServerPushNotificationOptions push(true, true, true, false, android, CustomPushOptionsForIOS());
    const SelfSignedSslCertificateOptions certificate(QByteArray("CERT"), pemKey);
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(1, -1, tokenHash));
    const UserSessionSnapshotProperties sessionProperties(
        ClientType::Android, deviceToken, deviceToken, encryptionKey, true, UserPushNotificationOptions());

    const QString texts[] = {
        directory.toString(),
        smtp.toString(),
        android.toString(),
        push.toString(),
        certificate.toString(),
        tokens.toString(),
        WebApiAccessToken(1, -1, tokenHash).toString(),
        ServerProperty::fromDirectoryServerOptions(directory).toString(),
        ServerProperty::fromSmtpServerOptions(smtp).toString(),
        ServerProperty::fromServerPushNotificationOptions(push).toString(),
        ServerProperty::fromSelfSignedSslCertificateOptions(certificate).toString(),
        ServerProperty::fromWebApiAccessTokens(tokens).toString(),
        sessionProperties.toString(),
        UserSessionSnapshot(tokenSecret, 1, sessionProperties, 0).toString(),
    };
    const QString secrets[] = {
        password,
        privateKey,
        QString::fromLatin1(pemKey),
        QString::fromLatin1(tokenSecret.toHex()),
        QString::fromLatin1(tokenHash.toHex()),
        deviceToken,
        QString::fromLatin1(encryptionKey),
        QStringLiteral("never-logged"),
    };
    for (const QString &text : texts) {
        EXPECT_FALSE(text.isEmpty());
        for (const QString &secret : secrets) {
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        }
    }
    EXPECT_TRUE(directory.toString().contains(QStringLiteral("m_adminPassword.size()=22")));
    EXPECT_TRUE(smtp.toString().contains(QStringLiteral("m_password.size()=22")));
}
