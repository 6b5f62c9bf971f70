#include "SslArgs.h"

#include <gtest/gtest.h>

TEST(SslArgsTest, NullAndFilledRecordsPrintThePasswordLengthOnly)
{
    const SslArgs none;
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(none.sslCertificatePath().isEmpty());
    EXPECT_TRUE(none.sslPrivateKeyPath().isEmpty());
    EXPECT_TRUE(none.sslPrivateKeyPassword().isEmpty());
    EXPECT_EQ(none.toString(), QStringLiteral("SslArgs[Null]"));

    const SslArgs files(
        QStringLiteral("/etc/sorbel/cert.pem"), QStringLiteral("/etc/sorbel/key.pem"), "Pa55word");
    EXPECT_FALSE(files.isNull());
    EXPECT_EQ(files.sslPrivateKeyPassword(), QByteArray("Pa55word"));
    EXPECT_EQ(files.toString(),
        QStringLiteral(
            "SslArgs[m_sslCertificatePath=/etc/sorbel/cert.pem, m_sslPrivateKeyPath=/etc/sorbel/key.pem, "
            "m_sslPrivateKeyPassword=<8 bytes>]"));
    EXPECT_NE(files, none);
}
