/*
 * Checks that clone() gives an independent message of the same dynamic class, with equal arguments
 * and text and with its error and null state kept. Sample messages cover the ordinary path, and a
 * large payload shows that bytes are shared instead of copied. RawMessage reaches the failing
 * path, since it can carry a type code for which clone() has no class; the result is then null
 * with one Critical line. The caller owns a clone, so the tests hold it in a unique_ptr.
 */
#include "SampleMessages.h"

#include "core/Request.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using namespace client_server_protocol;
using test_support::LogCapture;

namespace {

// A message whose type code has no class, as no real class can have.
class RawMessage : public NetworkMessage
{
public:
    explicit RawMessage(NetworkMessageType type)
        : NetworkMessage(type, false)
    { }
    ArgList toArgs() const override { return ArgList(); }
    QString toString() const override { return QStringLiteral("RawMessage[]"); }
};

} // namespace

TEST(MessageCloningTest, CloneIsAnEqualMessageOfTheSameClass)
{
    // nextRequestId() itself uses up an id: if it gives 10 here, the call after the loop gives 11,
    // provided that neither building the samples nor cloning them took one.
    const qint32 nextIdBefore = Request::nextRequestId();
    for (const QSharedPointer<NetworkMessage> &message : sampleMessages()) {
        const std::unique_ptr<NetworkMessage> copy(message->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), message.get());
        const NetworkMessage &copyReference = *copy;
        const NetworkMessage &sourceReference = *message;
        // typeid on a reference to a polymorphic object gives its dynamic class, so a clone sliced
        // to a base class would fail here.
        EXPECT_EQ(typeid(copyReference), typeid(sourceReference));
        EXPECT_EQ(copy->type(), message->type());
        EXPECT_EQ(copy->toArgs(), message->toArgs());
        EXPECT_EQ(copy->toString(), message->toString());
    }
    // Cloning requests takes no new ids.
    EXPECT_EQ(Request::nextRequestId(), nextIdBefore + 1);
}

TEST(MessageCloningTest, CloneKeepsErrorAndNullState)
{
    const LogoutResponse failed(21, ResponseError(QStringLiteral("denied")));
    const std::unique_ptr<NetworkMessage> copy(failed.clone());
    const auto *response = dynamic_cast<const LogoutResponse *>(copy.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId(), 21);
    EXPECT_EQ(response->error(), failed.error());

    const std::unique_ptr<NetworkMessage> nullCopy(LoginResponse().clone());
    ASSERT_NE(nullCopy, nullptr);
    EXPECT_TRUE(nullCopy->isNull());
    EXPECT_EQ(nullCopy->type(), NetworkMessageType::LoginResponse);
}

TEST(MessageCloningTest, CloneSharesPayloadBytesUntilOneSideChanges)
{
    auto source = std::make_unique<InitConnectionRequest>(3, QByteArray(1 << 20, 'z'));
    const std::unique_ptr<NetworkMessage> copy(source->clone());
    const auto *request = dynamic_cast<const InitConnectionRequest *>(copy.get());
    ASSERT_NE(request, nullptr);
    // Equal addresses show that the 1048576 bytes were not copied; constData() is used because it
    // does not detach a QByteArray. Once the source is destroyed, the clone's own reference keeps
    // the buffer alive.
    EXPECT_EQ(request->userSessionId().constData(), source->userSessionId().constData());
    source.reset();
    EXPECT_EQ(request->userSessionId(), QByteArray(1 << 20, 'z'));
}

TEST(MessageCloningTest, CodesWithoutClassGiveNullAndOneLine)
{
    struct Case
    {
        qint16 code;
        const char *line;
    };
    for (const Case &c : {Case {0, "Unknown is unexpected"},
             Case {32512, "NetworkMessageWithCompressedArgsDataMark is unexpected"},
             Case {5, "Unhandled case: \"5\""}, Case {-7, "Unhandled case: \"-7\""}}) {
        // The capture starts before the type is built, so the single line allowed also shows that
        // fromRawValue() takes these codes without logging.
        LogCapture log;
        const RawMessage message(NetworkMessageType::fromRawValue(c.code));
        EXPECT_EQ(message.clone(), nullptr);
        ASSERT_EQ(log.lines().size(), 1) << c.code;
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().first().text, c.line);
    }
}
