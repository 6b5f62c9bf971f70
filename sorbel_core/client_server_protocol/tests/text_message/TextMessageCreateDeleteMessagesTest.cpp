// The answer to writing a text message and the events of a created and a deleted message.

#include "MessageDecodeCases.h"

#include "core/ResponseError.h"
#include "core/TextMessageSerializer.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"
#include "text_message/create/TextMessageCreatedEvent.h"
#include "text_message/delete/TextMessageDeletedEvent.h"
#include "text_message/update/TextMessageChangedEvent.h"
#include "text_message/update/UpdateTextMessageRequest.h"
#include "text_message/update/UpdateTextMessageResponse.h"

#include <QSharedPointer>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace text_message_create_delete_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// Checks the reply to writing a text message, the failure replies built by the server side, and
// the created, changed and deleted events. Decoding cases go through checkDecodeCases, while
// failure replies are built in two ways and compared as argument lists. The created and changed
// events carry a whole message as bytes from TextMessageSerializer, so they can fail at two
// levels: in the argument list itself or inside those bytes. The deleted event carries the id
// alone. The message built here is shared by the two event types, which must give it back
// unchanged.
TextMessage createdOrChangedTextMessage()
{
    return TextMessage(12, 2, 3, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hi"),
        TextMessageProperties(), 1700000000000, 1700000000001);
}

} // namespace

TEST(TextMessageCreateDeleteMessagesTest, CreateTextMessageResponse)
{
    const auto decode = fromArgsOf<CreateTextMessageResponse>;
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    // A failed reply still has three elements, with -1 in the id's place. Leaving the id out is
    // not the same: the decode fails, although the null reply then shows -1 as its id too.
    checkDecodeCases({
        {.name = "created",
            .decode = decode,
            .args = Args().int32(5).byteArray("").int64(42),
            .text
            = "CreateTextMessageResponse[m_requestId=5, m_error=ResponseError[m_errorCode=0, m_errorText=], "
              "m_createdTextMessageId=42]"},
        {.name = "failed",
            .decode = decode,
            .args = Args().int32(5).byteArray(denied).int64(-1),
            .text = "CreateTextMessageResponse[m_requestId=5, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=denied], m_createdTextMessageId=-1]"},
        {.name = "no id",
            .decode = decode,
            .args = Args().int32(5).byteArray(""),
            .isNull = true,
            .text = "CreateTextMessageResponse[Null, m_createdTextMessageId=-1]",
            .logLines = {WrongArgs}},
    });
}

// The failure replies of writing and updating, built directly and by the error-response
// factory, carry -1 in place of the id.
TEST(TextMessageCreateDeleteMessagesTest, FailureRepliesCarryNoId)
{
    const ResponseError error(QStringLiteral("denied"));
    // One list serves all four failure replies below, because each has request id 5, the same
    // error and -1 as the id.
    const ArgList expected = Args().int32(5).byteArray(error.toByteArray()).int64(-1);
    EXPECT_EQ(CreateTextMessageResponse(5, error).toArgs(), expected);
    EXPECT_EQ(UpdateTextMessageResponse(5, error).toArgs(), expected);

    // The factory gets only the request and the error, so the 5 in the reply must come from the
    // request. It must also pick the reply type that belongs to the request: a reply of request id
    // and error alone would lack the third element, -1, and differ from the expected list.
    const QSharedPointer<Response> created = NetworkMessage::createErrorResponse(
        CreateTextMessageRequest(5, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "", ""),
        error);
    const QSharedPointer<Response> updated = NetworkMessage::createErrorResponse(
        UpdateTextMessageRequest(5, 1, TextMessageType::Regular, TextMarkupType::TextPlain, "", ""), error);
    // ASSERT ends the test here on a null pointer; EXPECT would go on and dereference it below.
    ASSERT_FALSE(created.isNull());
    ASSERT_FALSE(updated.isNull());
    EXPECT_EQ(created->toArgs(), expected);
    EXPECT_EQ(updated->toArgs(), expected);

    // A success reply carries no error.
    EXPECT_EQ(CreateTextMessageResponse(5, 42).toArgs(), Args().int32(5).byteArray("").int64(42).list());
}

// Both events write the stored message and an empty element, and read the first alone.
TEST(TextMessageCreateDeleteMessagesTest, TextMessageCreatedAndChangedEvents)
{
    // The same message gives the bytes to decode, the expected text and the value to compare with,
    // so the three cannot drift apart.
    const TextMessage textMessage = createdOrChangedTextMessage();
    const QByteArray bytes = TextMessageSerializer::toByteArray(textMessage);
    const QString messageText = textMessage.toString();
    // Bytes that are no argument list: the serialiser logs its reader's text first.
    const QByteArray garbage("\x01", 1);
    // The inner quotes are part of the logged line and must stay for the comparison to match.
    const QString serializerLine = QStringLiteral("\"Cannot create ArgList from QByteArray\"");
    // Both events go through the same four rows; only the decoder, the name and the cast in the
    // check differ.
    for (const bool created : {true, false}) {
        const auto decode
            = created ? fromArgsOf<TextMessageCreatedEvent> : fromArgsOf<TextMessageChangedEvent>;
        const QString name
            = created ? QStringLiteral("TextMessageCreatedEvent") : QStringLiteral("TextMessageChangedEvent");
        // The rejected bytes log two lines, the serialiser's first and then WrongArgs. An Int64 in
        // the first place logs WrongArgs alone, since there are no bytes to hand to the
        // serialiser. A list with just the message is enough to read, but two elements are written
        // back.
        checkDecodeCases({
            {.name = name + " written",
                .decode = decode,
                .args = Args().byteArray(bytes).byteArray(""),
                .text = name + "[m_textMessage=" + messageText + "]",
                .check =
                    [textMessage](const NetworkMessage &message) {
                        // One check serves both events, so the message's own type decides the
                        // cast; a cast to the other event would be undefined behaviour.
                        const TextMessage read = message.type() == NetworkMessageType::TextMessageCreatedEvent
                            ? static_cast<const TextMessageCreatedEvent &>(message).textMessage()
                            : static_cast<const TextMessageChangedEvent &>(message).textMessage();
                        // Compares the message as a value, beyond what its text shows.
                        EXPECT_EQ(read, textMessage);
                    }},
            {.name = name + " from the first element alone",
                .decode = decode,
                .args = Args().byteArray(bytes),
                .text = name + "[m_textMessage=" + messageText + "]",
                .writtenArgs = Args().byteArray(bytes).byteArray("")},
            {.name = name + " with an Int64",
                .decode = decode,
                .args = Args().int64(12),
                .isNull = true,
                .text = name + "[Null]",
                .logLines = {WrongArgs}},
            {.name = name + " with bytes the serialiser rejects",
                .decode = decode,
                .args = Args().byteArray(garbage).byteArray(""),
                .isNull = true,
                .text = name + "[Null]",
                .logLines = {serializerLine, WrongArgs}},
        });
    }
}

TEST(TextMessageCreateDeleteMessagesTest, TextMessageDeletedEvent)
{
    const auto decode = fromArgsOf<TextMessageDeletedEvent>;
    // The event has no request id: the message id is the first element. Whatever follows is
    // ignored and is missing from what is written, so three elements in become one out.
    checkDecodeCases({
        {.name = "deleted",
            .decode = decode,
            .args = Args().int64(42),
            .text = "TextMessageDeletedEvent[m_textMessageId=42]"},
        {.name = "extra elements are ignored",
            .decode = decode,
            .args = Args().int64(42).string("extra").int32(1),
            .text = "TextMessageDeletedEvent[m_textMessageId=42]",
            .writtenArgs = Args().int64(42)},
        {.name = "an Int32 id",
            .decode = decode,
            .args = Args().int32(42),
            .isNull = true,
            .text = "TextMessageDeletedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

} // namespace text_message_create_delete_messages_test
