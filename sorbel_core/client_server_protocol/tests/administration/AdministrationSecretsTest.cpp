// The passwords, private keys, keys and tokens that server options and push settings carry
// reach no print form and no "Wrong args:" line.

#include "AdministrationSamples.h"

#include "core/NetworkMessage.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgType.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace administration_secrets_test {

using namespace client_server_protocol;
using administration_samples::administrationSecretMark;
using test_support::LogCapture;

namespace {

// The same list with its first element of another type, so that the class cannot read it,
// while every later element stays in its place: an Int32 becomes an Int64, a ByteArray a
// String and a String a ByteArray (both are a length and the bytes).
bool secretsTestUnreadableArgs(const ArgList &args, ArgList *out)
{
    QByteArray bytes = args.toByteArray();
    qint32 requestId = 0;
    if (args.getInt32(0, &requestId)) {
        ArgList first;
        first.appendInt64(requestId);
        constexpr int int32ElementSize = 5;
        bytes = first.toByteArray() + bytes.mid(int32ElementSize);
    } else if (args.typeAt(0) == ArgType::ByteArray) {
        bytes[0] = char(ArgType::String);
    } else if (args.typeAt(0) == ArgType::String) {
        bytes[0] = char(ArgType::ByteArray);
    } else {
        return false;
    }
    return ArgList::fromByteArray(bytes, out);
}

// Whether the text shows a secret: as text, as the hexadecimal of its bytes, or as the print
// form of a list element that holds one (which shows its first and last bytes).
void expectNoSecretIn(const QString &text, const ArgList &args, const std::string &context)
{
    EXPECT_FALSE(text.contains(administrationSecretMark)) << context << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(administrationSecretMark.toUtf8().toHex())))
        << context << ": " << text.toStdString();
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The element alone, printed as the list prints it.
        ArgList element;
        QByteArray bytes;
        QString string;
        if (args.getByteArray(i, &bytes) && bytes.contains(administrationSecretMark.toUtf8())) {
            element.appendByteArray(bytes);
        } else if (args.getString(i, &string) && string.contains(administrationSecretMark)) {
            element.appendString(string);
        } else {
            continue;
        }
        const QString elementText = ToStringBuilder::innerText(element.toString());
        EXPECT_FALSE(text.contains(elementText))
            << context << ": element " << i << " " << elementText.toStdString();
    }
}

} // namespace

TEST(AdministrationSecretsTest, NoSecretInPrintFormsOrWrongArgsLines)
{
    int withSecret = 0;
    for (const bool large : {false, true}) {
        const QString text = large ? QString(300, QLatin1Char('x')) : QStringLiteral("text");
        const QByteArray bytes = large ? QByteArray(300, 'y') : QByteArray::fromHex("00112233");
        for (const QSharedPointer<NetworkMessage> &message :
            administration_samples::administrationSampleMessages(text, bytes)) {
            const std::string name = message->type().name().toStdString();
            const ArgList args = message->toArgs();
            expectNoSecretIn(message->toString(), args, name);

            ArgList unreadable;
            if (!secretsTestUnreadableArgs(args, &unreadable)) {
                continue;
            }
            if (args.toByteArray().contains(administrationSecretMark.toUtf8())) {
                ++withSecret;
            }
            LogCapture log;
            QByteArray wire(2, '\0');
            qToLittleEndian(quint16(message->type().value()), wire.data());
            const std::unique_ptr<NetworkMessage> refused(
                NetworkMessage::createFromByteArray(wire + unreadable.toByteArray()));
            EXPECT_EQ(refused, nullptr) << name;
            ASSERT_FALSE(log.lines().isEmpty()) << name;
            for (const test_support::CapturedLogLine &line : log.lines()) {
                expectNoSecretIn(line.text, unreadable, name);
            }
        }
    }
    // The directory, SMTP and push options in their three messages each, the key and the token.
    EXPECT_EQ(withSecret, 2 * 11);
}

} // namespace administration_secrets_test
