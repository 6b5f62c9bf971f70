// Passwords, temporary passwords, verification codes and password hashes never reach a log
// line: neither through a message's print form nor through the "Wrong args:" line of a
// malformed list.

#include "user/UserSamples.h"

#include "core/NetworkMessage.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace user_secrets_test {

using client_server_protocol::NetworkMessage;

QStringList userSecrets()
{
    return {user_samples::samplePassword(), user_samples::sampleTemporaryPassword(),
        user_samples::sampleVerificationCode(), user_samples::samplePasswordHash()};
}

bool bearsUserSecret(const QByteArray &bytes)
{
    for (const QString &secret : userSecrets()) {
        if (bytes.contains(secret.toUtf8())) {
            return true;
        }
    }
    return false;
}

// The list's element at index alone.
ArgList userSecretElement(const ArgList &args, qsizetype index)
{
    ArgList single = args;
    for (qsizetype i = args.size() - 1; i >= 0; --i) {
        if (i != index) {
            single.removeAt(i);
        }
    }
    return single;
}

// The message's list with the Int32 request id in front widened to an Int64, which every
// class refuses: the wire form of a malformed message that still carries every secret.
QByteArray wireFormWithWidenedRequestId(const NetworkMessage &message)
{
    const QByteArray args = message.toArgs().toByteArray();
    QByteArray wire(2 + 9, '\0');
    qToLittleEndian(quint16(message.type().value()), wire.data());
    wire[2] = char(ArgType::Int64);
    qint32 requestId = 0;
    message.toArgs().getInt32(0, &requestId);
    qToLittleEndian(qint64(requestId), wire.data() + 3);
    return wire + args.mid(5);
}

// Neither a secret itself nor the print form of an element that carries one (such as the
// bytes of a user with its password hash).
void expectNoUserSecret(const QString &text, const ArgList &args)
{
    for (const QString &secret : userSecrets()) {
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        const ArgList element = userSecretElement(args, i);
        if (bearsUserSecret(element.toByteArray())) {
            EXPECT_FALSE(text.contains(ToStringBuilder::innerText(element.toString())))
                << "element " << i << ": " << text.toStdString();
        }
    }
}

TEST(UserSecretsTest, NoSampleShowsItsSecretsInItsPrintOrItsWrongArgsLine)
{
    int messagesWithSecrets = 0;
    for (const QString &text : {QStringLiteral("text"), QString(300, QLatin1Char('x'))}) {
        const auto samples = user_samples::userSampleMessages(text, QByteArray(300, 'y'));
        for (const QSharedPointer<NetworkMessage> &message : samples) {
            SCOPED_TRACE(message->type().name().toStdString());
            const ArgList args = message->toArgs();
            expectNoUserSecret(message->toString(), args);
            if (!bearsUserSecret(args.toByteArray())) {
                continue;
            }
            ++messagesWithSecrets;
            ASSERT_EQ(args.typeAt(0), ArgType::Int32);
            test_support::LogCapture log;
            const std::unique_ptr<NetworkMessage> decoded(
                NetworkMessage::createFromByteArray(wireFormWithWidenedRequestId(*message)));
            EXPECT_EQ(decoded, nullptr);
            EXPECT_EQ(log.linesContaining(QStringLiteral("Wrong args:")).size(), 1);
            for (const test_support::CapturedLogLine &line : log.lines()) {
                expectNoUserSecret(line.text, args);
            }
        }
    }
    // Both passwords of the password change, the temporary password, the code requests, the
    // creation and self-registration, the import, and the three messages that carry users.
    EXPECT_EQ(messagesWithSecrets, 2 * 9);
}

} // namespace user_secrets_test
