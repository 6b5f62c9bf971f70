/*
 * Turns a TextMessageBundleResponse into an argument list and back. toArgs packs each of the two
 * sets into one byte array; fromArgs first takes the raw bytes from the list and then has the
 * serialisers unpack them. Elements are known only by position, so both methods must keep the same
 * order. Decoding ends in a complete response or in the default-constructed one, never in a
 * half-filled one.
 */
#include "text_message/sync/TextMessageBundleResponse.h"

#include "core/AttachmentSerializer.h"
#include "core/TextMessageSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

#include <limits>

namespace client_server_protocol {

TextMessageBundleResponse::TextMessageBundleResponse()
    : Response(NetworkMessageType::TextMessageBundleResponse)
{ }

TextMessageBundleResponse::TextMessageBundleResponse(
    qint32 requestId, const TextMessageSet &textMessages, const AttachmentSet &attachments)
    : Response(NetworkMessageType::TextMessageBundleResponse, requestId, ResponseError())
    , m_textMessages(textMessages)
    , m_attachments(attachments)
{ }

TextMessageBundleResponse TextMessageBundleResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray textMessagesBytes = reader.readByteArray();
    const QByteArray attachmentsBytes = reader.readByteArray();
    // One check covers all three reads above, so it must come before any of the values is used.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageBundleResponse();
    }
    // The serialisers log their own failure.
    TextMessageSet textMessages;
    AttachmentSet attachments;
    // The first failure ends the decoding: attachments are not tried after bad text messages, and
    // text messages already decoded are dropped when the attachments fail.
    if (!TextMessageSerializer::fromByteArray(textMessagesBytes, &textMessages)
        || !AttachmentSerializer::fromByteArray(attachmentsBytes, &attachments)) {
        return TextMessageBundleResponse();
    }
    return TextMessageBundleResponse(requestId, textMessages, attachments);
}

ArgList TextMessageBundleResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The size limit is the largest qint32, 2147483647. TextMessagesResponse passes its own
    // smaller limit instead and counts what was written.
    args.appendByteArray(
        TextMessageSerializer::toByteArray(m_textMessages, std::numeric_limits<qint32>::max()));
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachments));
    return args;
}

QString TextMessageBundleResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageBundleResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_textMessages.size()"), QString::number(m_textMessages.size()));
    builder.add(QStringLiteral("m_attachments.size()"), QString::number(m_attachments.size()));
    return builder.toString();
}

} // namespace client_server_protocol
