/*
 * Writes text messages and sets of them as argument lists and reads them back. A set is a list of
 * byte array elements, each holding the form of one message, so the set functions build on those
 * for a single message. The order of the fields is shared by the writer, the reader and the size
 * calculation, and a change to one of them must be made in all three.
 */
#include "core/TextMessageSerializer.h"

#include "impl/EntityListBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityListBytes;

QByteArray TextMessageSerializer::toByteArray(const TextMessage &textMessage)
{
    if (textMessage.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt64(textMessage.textMessageId());
    args.appendInt64(textMessage.userId());
    args.appendInt64(textMessage.roomId());
    args.appendInt64(textMessage.parentTextMessageId());
    // The type takes 16 bits and the markup 8; the reader must use the same widths, because each
    // element carries its kind.
    args.appendInt16(qint16(textMessage.textMessageType().value()));
    args.appendInt8(qint8(textMessage.textMarkupType().value()));
    args.appendString(textMessage.text());
    args.appendByteArray(textMessage.properties().toByteArray());
    args.appendInt64(textMessage.createdUtcMillis());
    args.appendInt64(textMessage.lastModifiedUtcMillis());
    return args.toByteArray();
}

qint64 TextMessageSerializer::byteSizeWithoutText(const TextMessage &textMessage)
{
    if (textMessage.isNull()) {
        return 0;
    }
    // Every element is a one-byte kind and its payload; a text or a byte array begins with its
    // length in four bytes. Six 64-bit ids and times, the 16-bit type, the 8-bit markup, the
    // text's length and the properties.
    constexpr qint64 Int64Element = 1 + 8;
    constexpr qint64 Int16Element = 1 + 2;
    constexpr qint64 Int8Element = 1 + 1;
    constexpr qint64 CountedElementHead = 1 + 4;
    // With 20 bytes of properties: 6 * 9 + 3 + 2 + 2 * 5 + 20 = 89. The properties are serialized
    // here just to measure them.
    return 6 * Int64Element + Int16Element + Int8Element + 2 * CountedElementHead
        + textMessage.properties().toByteArray().size();
}

bool TextMessageSerializer::fromByteArray(const QByteArray &bytes, TextMessage *out)
{
    if (bytes.isEmpty()) {
        *out = TextMessage();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 textMessageId = reader.readInt64();
    const qint64 userId = reader.readInt64();
    const qint64 roomId = reader.readInt64();
    const qint64 parentTextMessageId = reader.readInt64();
    const qint16 textMessageType = reader.readInt16();
    const qint8 textMarkupType = reader.readInt8();
    const QString text = reader.readString();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // Checked once after the ten reads and before *out is assigned, which keeps *out unchanged on
    // failure.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = TextMessage(textMessageId, userId, roomId, parentTextMessageId,
        TextMessageType::fromInt(textMessageType), TextMarkupType::fromInt(textMarkupType), text,
        TextMessageProperties::fromByteArray(properties), createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

QByteArray TextMessageSerializer::toByteArray(const TextMessageSet &textMessages, int maxSize, int *count)
{
    // Holds when the loop runs to its end; stopping early replaces it with the number written.
    if (count != nullptr) {
        *count = int(textMessages.size());
    }
    ArgList args;
    int written = 0;
    for (const TextMessage &textMessage : textMessages) {
        args.appendByteArray(toByteArray(textMessage));
        // The size is measured with the new element in place, so its five-byte head counts too.
        // With maxSize 200 and forms of 69 bytes, elements take 74: two make 148, a third would
        // make 222 and is removed, leaving a count of 2. A first message that is too large gives a
        // count of 0.
        if (args.toByteArray().size() > maxSize) {
            args.removeLast();
            if (count != nullptr) {
                *count = written;
            }
            break;
        }
        ++written;
    }
    return args.toByteArray();
}

bool TextMessageSerializer::fromByteArray(const QByteArray &bytes, TextMessageSet *out)
{
    QList<TextMessage> textMessages;
    // Reads into a local list first, so a malformed element leaves the caller's set as it was.
    if (!EntityListBytes::read<TextMessage>(bytes, &textMessages, &TextMessageSerializer::fromByteArray)) {
        return false;
    }
    *out = TextMessageSet(textMessages);
    return true;
}

} // namespace client_server_protocol
