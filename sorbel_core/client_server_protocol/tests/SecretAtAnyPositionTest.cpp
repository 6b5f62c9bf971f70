// A malformed list of a class that carries a secret may hold the secret at any position: its
// "Wrong args:" line shows no text or bytes at all, only their kinds and lengths.

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace secret_at_any_position_test {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using test_support::LogCapture;

const QString Secret = QStringLiteral("hunter2-secret");

QByteArray frame(quint16 type, const ArgList &args)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(type, bytes.data());
    return bytes + args.toByteArray();
}

void expectNoSecretLogged(quint16 type, const ArgList &args)
{
    LogCapture log;
    const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(frame(type, args)));
    EXPECT_EQ(message, nullptr) << args.toString().toStdString();
    EXPECT_EQ(log.linesContaining(QStringLiteral("Wrong args:")).size(), 1) << args.toString().toStdString();
    for (const test_support::CapturedLogLine &line : log.lines()) {
        EXPECT_FALSE(line.text.contains(Secret)) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(QString::fromLatin1(Secret.toUtf8().toHex())))
            << line.text.toStdString();
    }
}

const NetworkMessageType::Value SecretBearingRequests[] = {NetworkMessageType::LoginRequest,
    NetworkMessageType::InitConnectionRequest, NetworkMessageType::CreateUserRequest,
    NetworkMessageType::SetUserPasswordRequest, NetworkMessageType::UserSelfRegistrationRequest,
    NetworkMessageType::CheckEmailAddressVerificationCodeRequest,
    NetworkMessageType::SetClientDeviceTokenRequest, NetworkMessageType::SetVoIPDeviceTokenRequest,
    NetworkMessageType::SetPushNotificationEncryptionKeyRequest};

TEST(SecretAtAnyPositionTest, TheLoginOfTheKnownLeakShowsOnlyLengths)
{
    // The password after a client type of the wrong kind.
    ArgList args;
    args.appendInt32(1);
    args.appendString(QStringLiteral("alice"));
    args.appendInt8(0);
    args.appendString(QStringLiteral("hunter2"));
    LogCapture log;
    const std::unique_ptr<NetworkMessage> message(
        NetworkMessage::createFromByteArray(frame(NetworkMessageType::LoginRequest, args)));
    EXPECT_EQ(message, nullptr);
    const QList<test_support::CapturedLogLine> lines = log.linesContaining(QStringLiteral("Wrong args:"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().text.contains(
        QStringLiteral("ArgList[Int32:1, String(length=5), Int8:0, String(length=7)]")))
        << lines.first().text.toStdString();
}

TEST(SecretAtAnyPositionTest, NoSecretBearingRequestLogsTheSecretWhereverItSits)
{
    for (const NetworkMessageType::Value type : SecretBearingRequests) {
        SCOPED_TRACE(NetworkMessageType(type).name().toStdString());
        for (int position = 0; position < 7; ++position) {
            // Elements of a kind no class expects (the request id must be an Int32), the secret
            // at the position, as text, as bytes, in a nested list and in a text list, then more.
            ArgList before;
            for (int i = 0; i < position; ++i) {
                before.appendDouble(0.5);
            }
            ArgList nested;
            nested.appendString(Secret);
            ArgList asText = before;
            asText.appendString(Secret);
            ArgList asBytes = before;
            asBytes.appendByteArray(Secret.toUtf8());
            ArgList asNested = before;
            asNested.appendArgList(nested);
            ArgList asTextList = before;
            asTextList.appendStringList({Secret});
            for (ArgList malformed : {asText, asBytes, asNested, asTextList}) {
                malformed.appendDouble(0.5);
                expectNoSecretLogged(type, malformed);
            }
        }
    }
}

} // namespace secret_at_any_position_test
